#include "console/platform/sdl/accessibility.h"

#include <dbus/dbus.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/platform/atk/accessible.h"
#include "console/platform/common/codepage.h"
#include "console/platform/common/screen.h"
#include "console/platform/system.h"

namespace {

const AccessibleConsole* accessible = nullptr;

// The session bus that is set: its address, or the user's bus in the
// runtime folder; none when neither is there or the address is one that
// never connects.
std::string SessionBusAddress() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') {
    return std::string(address).starts_with("disabled:") ? "" : address;
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime == '\0') return "";
  std::string path = std::string(runtime) + "/bus";
  struct stat bus = {};
  if (stat(path.c_str(), &bus) != 0 || !S_ISSOCK(bus.st_mode)) return "";
  return "unix:path=" + path;
}

// The accessibility bus's own answer, over the session bus, to whether
// accessibility is on. A bus service that is not running is not started
// for the question: no screen reader has asked for it then, and the
// answer that it is not there comes at once. One that is running is given
// the bus's own time to answer, however busy the session: given up on, its
// answer would leave a screen reader without the window for the whole run.
bool AccessibilityIsOn() {
  std::string address = SessionBusAddress();
  if (address.empty()) return false;
  DBusError error;
  dbus_error_init(&error);
  dbus_connection_set_change_sigpipe(FALSE);
  DBusConnection* bus = dbus_connection_open_private(address.c_str(), &error);
  bool on = false;
  if (bus != nullptr && dbus_bus_register(bus, &error)) {
    DBusMessage* call = dbus_message_new_method_call("org.a11y.Bus", "/org/a11y/bus",
                                                     "org.freedesktop.DBus.Properties", "Get");
    const char* interface = "org.a11y.Status";
    const char* property = "IsEnabled";
    if (call != nullptr &&
        dbus_message_append_args(call, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
                                 DBUS_TYPE_INVALID)) {
      dbus_message_set_auto_start(call, FALSE);
      DBusMessage* reply =
          dbus_connection_send_with_reply_and_block(bus, call, DBUS_TIMEOUT_USE_DEFAULT, &error);
      if (reply == nullptr && (dbus_error_has_name(&error, DBUS_ERROR_NO_REPLY) ||
                               dbus_error_has_name(&error, DBUS_ERROR_TIMEOUT))) {
        std::fprintf(stderr, "The accessibility bus did not say whether accessibility is on (%s): "
                     "the console window starts without it.\n", error.message);
      }
      DBusMessageIter iter, variant;
      if (reply != nullptr && dbus_message_iter_init(reply, &iter) &&
          dbus_message_iter_get_arg_type(&iter) == DBUS_TYPE_VARIANT) {
        dbus_message_iter_recurse(&iter, &variant);
        if (dbus_message_iter_get_arg_type(&variant) == DBUS_TYPE_BOOLEAN) {
          dbus_bool_t value = FALSE;
          dbus_message_iter_get_basic(&variant, &value);
          on = value != FALSE;
        }
      }
      if (reply != nullptr) dbus_message_unref(reply);
    }
    if (call != nullptr) dbus_message_unref(call);
  }
  if (bus != nullptr) {
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
  }
  dbus_error_free(&error);
  return on;
}

// The plugin beside this one, the window's.
const AccessibleConsole* LoadPlugin() {
  Dl_info self = {};
  if (dladdr(reinterpret_cast<void*>(&LoadPlugin), &self) == 0 || self.dli_fname == nullptr)
    return nullptr;
  std::string path = self.dli_fname;
  path = path.substr(0, path.rfind('/') + 1) + kAccessiblePluginFile;
  void* loaded = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  auto entry = loaded == nullptr
                   ? nullptr
                   : reinterpret_cast<AccessibleConsoleEntry>(dlsym(loaded, kAccessibleConsoleEntry));
  if (entry == nullptr) {
    const char* reason = dlerror();
    std::fprintf(stderr, "Accessibility is on, but the console window's plugin %s cannot be loaded: %s.\n",
                 path.c_str(), reason != nullptr ? reason : "no reason given");
    return nullptr;
  }
  return entry();
}

std::string Printable(const char* text, std::size_t length) {
  return PrintableUtf8(std::string(text, length));
}

// One cell as one character.
void AppendCell(std::string& out, std::uint8_t code) {
  if (code < 32) {
    out += ' ';
  } else {
    AppendGlyph(out, code);
  }
}

}  // namespace

void AccessibleConsoleOpened(const char* title, std::size_t length) {
  if (accessible != nullptr || !AccessibilityIsOn()) return;
  const AccessibleConsole* plugin = LoadPlugin();
  if (plugin == nullptr) return;
  char path[4096];
  std::string program(path, ExecutablePath(path, sizeof path));
  program = PrintableUtf8(program.substr(program.rfind('/') + 1));
  if (plugin->start(program.c_str(), Printable(title, length).c_str())) accessible = plugin;
}

void AccessibleTitle(const char* title, std::size_t length) {
  if (accessible != nullptr) accessible->setTitle(Printable(title, length).c_str());
}

void AccessibleFocus(bool focused) {
  if (accessible != nullptr) accessible->setFocused(focused);
}

// The screen's rows without their trailing blanks, except that the
// cursor's row keeps those before the cursor, so the caret stands where
// the next character goes.
void AccessibleScreen(const ConsoleScreen& screen, int scrolls) {
  if (accessible == nullptr) return;
  std::string text;
  int caret = 0;
  for (int line = 0; line < kScreenLines; ++line) {
    int end = kScreenColumns;
    while (end > 0 && screen.cells[line][end - 1] == ' ') --end;
    if (line == screen.line && end < screen.column) end = screen.column;
    for (int column = 0; column < end; ++column) AppendCell(text, screen.cells[line][column]);
    if (line < screen.line) caret += end + 1;
    if (line + 1 < kScreenLines) text += '\n';
  }
  caret += screen.column;
  accessible->showScreen(text.c_str(), caret, scrolls);
}

void AccessibleBoxOpened(const char* message, std::size_t length, const char* button) {
  if (accessible == nullptr) return;
  std::string text;
  for (std::size_t i = 0; i < length; ++i) AppendCell(text, static_cast<std::uint8_t>(message[i]));
  accessible->openBox(text.c_str(), button);
  accessible->dispatch();
}

void AccessibleBoxClosed() {
  if (accessible == nullptr) return;
  accessible->closeBox();
  accessible->dispatch();
}

int AccessiblePrepareWait(pollfd* fds, int room, int* timeoutMs) {
  return accessible != nullptr ? accessible->prepareWait(fds, room, timeoutMs) : 0;
}

void AccessibleFinishWait(pollfd* fds, int count) {
  if (accessible != nullptr) accessible->finishWait(fds, count);
}

void AccessibleDispatch() {
  if (accessible != nullptr) accessible->dispatch();
}
