// A screen reader's questions to the console window, asked by a small
// client of the tests' own: it finds the window by its class, asks UI
// Automation for the element's name and control type, and Active
// Accessibility for the client object's name, role and value; or it listens
// for the value-change events as a reader that follows the screen does.
//
//   screen_reader read [VALUE]  one reading; with VALUE, readings until the
//                               value is VALUE, for 10 seconds at most
//   screen_reader events        each value and name change told, one a line,
//                               until the window is gone or 30 seconds pass
//
// What it prints, one line each, in UTF-8, a CR LF in a text as "\n":
//   uia-name: TEXT        uia-control-type: N   (or "uia: unavailable")
//   msaa-name: TEXT       msaa-role: N          msaa-value: TEXT
//   listening             value-change: TEXT    name-change: TEXT
// Exits 0 when every question was answered (and VALUE was seen), 1 when
// not, 2 when there is no console window.
#include <windows.h>
#include <oleacc.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <string>

namespace {

constexpr wchar_t kConsoleClass[] = L"ConsoleWindow";
constexpr int kNameProperty = 30005;
constexpr int kControlTypeProperty = 30003;

using UiaNode = void*;
using NodeFromHandle = HRESULT(WINAPI*)(HWND, UiaNode*);
using GetPropertyValue = HRESULT(WINAPI*)(UiaNode, int, VARIANT*);
using NodeRelease = BOOL(WINAPI*)(UiaNode);

std::string Printable(const wchar_t* text, std::size_t length) {
  std::wstring escaped;
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] == L'\r' && i + 1 < length && text[i + 1] == L'\n') {
      escaped += L"\\n";
      ++i;
    } else {
      escaped += text[i];
    }
  }
  int size = WideCharToMultiByte(CP_UTF8, 0, escaped.data(), static_cast<int>(escaped.size()), nullptr, 0,
                                 nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, escaped.data(), static_cast<int>(escaped.size()), utf8.data(), size,
                      nullptr, nullptr);
  return utf8;
}

std::string Printable(BSTR text) { return text != nullptr ? Printable(text, SysStringLen(text)) : "(none)"; }

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

VARIANT Self() {
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  return self;
}

// The name and control type UI Automation gives for the window; false when
// it gives none.
bool ReadThroughUiAutomation(HWND window, std::string& lines) {
  HMODULE core = LoadLibraryW(L"uiautomationcore.dll");
  auto fromHandle = reinterpret_cast<NodeFromHandle>(
      reinterpret_cast<void*>(GetProcAddress(core, "UiaNodeFromHandle")));
  auto property = reinterpret_cast<GetPropertyValue>(
      reinterpret_cast<void*>(GetProcAddress(core, "UiaGetPropertyValue")));
  auto release = reinterpret_cast<NodeRelease>(reinterpret_cast<void*>(GetProcAddress(core, "UiaNodeRelease")));
  if (fromHandle == nullptr || property == nullptr || release == nullptr) {
    lines += "uia: unavailable\n";
    return false;
  }
  UiaNode node = nullptr;
  if (FAILED(fromHandle(window, &node)) || node == nullptr) {
    lines += "uia: no node\n";
    return false;
  }
  bool answered = true;
  VARIANT name;
  VariantInit(&name);
  if (SUCCEEDED(property(node, kNameProperty, &name)) && name.vt == VT_BSTR) {
    lines += "uia-name: " + Printable(name.bstrVal) + "\n";
  } else {
    answered = false;
  }
  VariantClear(&name);
  VARIANT type;
  VariantInit(&type);
  if (SUCCEEDED(property(node, kControlTypeProperty, &type)) && type.vt == VT_I4) {
    lines += "uia-control-type: " + std::to_string(type.lVal) + "\n";
  } else {
    answered = false;
  }
  VariantClear(&type);
  release(node);
  return answered;
}

// The client object's name, role and value; false when one is not given.
bool ReadThroughActiveAccessibility(HWND window, std::string& lines, std::string& value) {
  IAccessible* object = nullptr;
  if (FAILED(AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                        reinterpret_cast<void**>(&object))) ||
      object == nullptr) {
    lines += "msaa: no object\n";
    return false;
  }
  bool answered = true;
  BSTR text = nullptr;
  if (object->get_accName(Self(), &text) == S_OK) {
    lines += "msaa-name: " + Printable(text) + "\n";
  } else {
    answered = false;
  }
  SysFreeString(text);
  VARIANT role;
  VariantInit(&role);
  if (object->get_accRole(Self(), &role) == S_OK && role.vt == VT_I4) {
    lines += "msaa-role: " + std::to_string(role.lVal) + "\n";
  } else {
    answered = false;
  }
  text = nullptr;
  if (object->get_accValue(Self(), &text) == S_OK) {
    value = Printable(text);
    lines += "msaa-value: " + value + "\n";
  } else {
    answered = false;
  }
  SysFreeString(text);
  object->Release();
  return answered;
}

int Read(HWND window, const wchar_t* wanted) {
  std::string expected = wanted != nullptr ? Printable(wanted, wcslen(wanted)) : "";
  std::string lines;
  bool answered = false;
  bool seen = false;
  for (DWORD start = GetTickCount(); GetTickCount() - start < 10000;) {
    lines.clear();
    std::string value;
    bool uia = ReadThroughUiAutomation(window, lines);
    bool msaa = ReadThroughActiveAccessibility(window, lines, value);
    answered = uia && msaa;
    seen = wanted == nullptr || value == expected;
    if (seen) break;
    Sleep(50);  // the window draws between readings
  }
  std::printf("%s", lines.c_str());
  return answered && seen ? 0 : 1;
}

HWND watched;

void CALLBACK Told(HWINEVENTHOOK, DWORD event, HWND window, LONG objectId, LONG childId, DWORD, DWORD) {
  if (window != watched || objectId != OBJID_CLIENT) return;
  IAccessible* object = nullptr;
  VARIANT child;
  VariantInit(&child);
  if (FAILED(AccessibleObjectFromEvent(window, static_cast<DWORD>(objectId), static_cast<DWORD>(childId),
                                       &object, &child)) ||
      object == nullptr) {
    return;
  }
  BSTR text = nullptr;
  if (event == EVENT_OBJECT_VALUECHANGE && object->get_accValue(child, &text) == S_OK) {
    Say("value-change: " + Printable(text));
  } else if (event == EVENT_OBJECT_NAMECHANGE && object->get_accName(child, &text) == S_OK) {
    Say("name-change: " + Printable(text));
  }
  SysFreeString(text);
  object->Release();
}

int Listen(HWND window) {
  watched = window;
  // Asking for the object first, as a reader does when the window takes
  // the focus.
  std::string lines, value;
  ReadThroughActiveAccessibility(window, lines, value);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_NAMECHANGE, EVENT_OBJECT_VALUECHANGE, nullptr, Told,
                                       process, 0, WINEVENT_OUTOFCONTEXT);
  if (hook == nullptr) {
    Say("no hook");
    return 1;
  }
  Say("listening");
  for (DWORD start = GetTickCount(); GetTickCount() - start < 30000 && IsWindow(window);) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 200, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  UnhookWinEvent(hook);
  return 0;
}

}  // namespace

int wmain(int count, wchar_t** arguments) {
  if (count < 2) {
    std::fprintf(stderr, "usage: screen_reader read [VALUE] | events\n");
    return 2;
  }
  _setmode(_fileno(stdout), _O_BINARY);  // lines end in LF alone, as the tests read them
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  HWND window = nullptr;
  for (DWORD start = GetTickCount(); window == nullptr && GetTickCount() - start < 10000; Sleep(50)) {
    window = FindWindowW(kConsoleClass, nullptr);
  }
  if (window == nullptr) {
    Say("no console window");
    return 2;
  }
  std::wstring mode = arguments[1];
  int status = mode == L"events" ? Listen(window) : Read(window, count > 2 ? arguments[2] : nullptr);
  CoUninitialize();
  return status;
}
