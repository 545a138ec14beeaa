// The rule that picks a run's console, from the facts a run sees of its
// start: the cases a real start cannot be made to give on a test machine
// (a virtual console on standard input) as well as the ones it can.
#include "console/platform/linux/choose.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

constexpr unsigned kVirtualConsoles = 4;  // /dev/tty1 is 4, 1; /dev/ttyS0 is 4, 64
constexpr unsigned kPseudoTerminals = 136;

struct Case {
  const char* name;
  StartFacts facts;
  ConsoleKind kind;
};

TEST(ConsoleChoice, ADesktopStartGetsTheWindowAndEveryOtherRunTheTerminal) {
  using enum StartInput;
  const Case cases[] = {
      // What launchers hand over.
      {"/dev/null from a menu", {true, false, otherDevice, 1, 3, false}, ConsoleKind::window},
      {"no standard input", {true, false, closed, 0, 0, false}, ConsoleKind::window},
      {"the virtual console a compositor was started from", {true, false, terminal, kVirtualConsoles, 1, false}, ConsoleKind::window},
      {"the current virtual console", {true, false, terminal, kVirtualConsoles, 0, false}, ConsoleKind::window},
      {"the last virtual console", {true, false, terminal, kVirtualConsoles, 63, false}, ConsoleKind::window},
      {"a pipe at its end with no writer", {true, false, pipe, 0, 0, true}, ConsoleKind::window},
      // Someone gave the run its input, or a user is at a terminal.
      {"a pseudo-terminal of another session", {true, false, terminal, kPseudoTerminals, 2, false}, ConsoleKind::terminal},
      {"a serial line", {true, false, terminal, kVirtualConsoles, 64, false}, ConsoleKind::terminal},
      {"a pipe with answers or a writer", {true, false, pipe, 0, 0, false}, ConsoleKind::terminal},
      {"a file", {true, false, file, 0, 0, false}, ConsoleKind::terminal},
      {"a socket", {true, false, socket, 0, 0, false}, ConsoleKind::terminal},
      {"a controlling terminal, input from /dev/null", {true, true, otherDevice, 1, 3, false}, ConsoleKind::terminal},
      {"a controlling terminal and a drained pipe", {true, true, pipe, 0, 0, true}, ConsoleKind::terminal},
      {"a virtual console that is the controlling terminal", {true, true, terminal, kVirtualConsoles, 2, false}, ConsoleKind::terminal},
      // No display: never the window.
      {"no display, /dev/null", {false, false, otherDevice, 1, 3, false}, ConsoleKind::terminal},
      {"no display, a drained pipe", {false, false, pipe, 0, 0, true}, ConsoleKind::terminal},
      {"no display, a virtual console", {false, false, terminal, kVirtualConsoles, 1, false}, ConsoleKind::terminal},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseConsoleKind(c.facts), c.kind) << c.name;
  }
}

// Sets or removes one variable for the life of the object, and puts back
// what was there before.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* before = std::getenv(name)) before_ = before;
    Set(value);
  }
  ~ScopedVariable() { Set(before_); }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  void Set(const std::optional<std::string>& value) {
    if (value) setenv(name_, value->c_str(), 1);
    else unsetenv(name_);
  }
  const char* name_;
  std::optional<std::string> before_;
};

// A variable set to nothing names no display: a run with DISPLAY= loads no
// graphics library.
TEST(ConsoleChoice, ADisplayIsNamedOnlyByAVariableThatIsNotEmpty) {
  struct Names {
    std::optional<std::string> display;
    std::optional<std::string> wayland;
    bool named;
  };
  const Names cases[] = {
      {std::nullopt, std::nullopt, false},
      {"", std::nullopt, false},
      {std::nullopt, "", false},
      {"", "", false},
      {":0", std::nullopt, true},
      {":0", "", true},
      {std::nullopt, "wayland-0", true},
      {"", "wayland-0", true},
  };
  for (const Names& c : cases) {
    ScopedVariable display("DISPLAY", c.display);
    ScopedVariable wayland("WAYLAND_DISPLAY", c.wayland);
    EXPECT_EQ(DisplayIsNamed(), c.named)
        << "DISPLAY " << c.display.value_or("unset") << ", WAYLAND_DISPLAY " << c.wayland.value_or("unset");
  }
}

}  // namespace
