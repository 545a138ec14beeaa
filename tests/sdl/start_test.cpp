// Which console a run gets with a display there, what a start from the
// desktop needs (the font, the window plugin, the installed layout), and the
// title as every part of the desktop reads it.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "tests/sdl/window_support.h"

#include <X11/Xutil.h>  // after the test headers: its macros would clash with them

namespace {

// Which console a run gets while a display is there: the window only for a
// run with no controlling terminal and no input of its own.
TEST_F(FromTheDesktop, ScriptsAndTerminalsKeepTheTerminal) {
  WatchWindowsMade();

  struct Run {
    const char* name;
    Input input;
    std::vector<std::string> environment;
  };
  const Run cases[] = {
      {"input from a pipe", Input::pipe, {}},  // answers 0, never the product
      {"input from a file", Input::file, {}},
      {"no display to be had", Input::devNull, {"DISPLAY=:999"}},
  };
  for (const Run& c : cases) {
    SCOPED_TRACE(c.name);
    program = Launch(desktop, kTimesdrill, Environment(c.environment), c.input, "0\n");
    ASSERT_TRUE(WaitForEnd(program));
    // The terminal's transcript on standard output; without input the
    // answer is 0, and nothing waits for a key.
    EXPECT_EQ(program.status, 0) << program.printed;
    EXPECT_NE(program.printed.find("_________\n"), std::string::npos) << program.printed;
    EXPECT_NE(program.printed.find("The correct answer should be"), std::string::npos);
    EXPECT_EQ(WindowsMade(), 0);
    Kill(program);
  }

  // At a terminal, even with standard input redirected from /dev/null.
  char script[] = "/tmp/window-test-script-XXXXXX";
  int fd = mkstemp(script);
  ASSERT_GE(fd, 0);
  const std::string text = "#!/bin/sh\nexec '" + kTimesdrill + "' </dev/null\n";
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
  chmod(script, 0700);
  PtySession session = StartOnPty(script, {"DISPLAY=" + desktop.display});
  ASSERT_GT(session.pid, 0);
  EXPECT_TRUE(WaitForOutput(session, "X   ")) << session.output;
  EXPECT_TRUE(WaitForOutput(session, "(Inactive")) << session.output;
  EndSession(session);
  unlink(script);
  EXPECT_EQ(WindowsMade(), 0);

  // A launcher that gives no standard input at all: the window.
  program = Launch(desktop, kTimesdrill, Environment(), Input::closed);
  EXPECT_NE(WaitForWindowOf(desktop, program.pid), 0u);
}

#ifdef QUADSOLVE_PATH
// What launchers hand over besides /dev/null. A pipe already at its end (a
// launcher that wrote the command line and closed) is a start from the
// desktop: the window. A pipe that may still bring answers, a pipe with
// answers in it and a pseudo-terminal of another session keep the terminal.
TEST_F(FromTheDesktop, LaunchersThatHandOverAPipeOrATerminal) {
  const std::string solver = QUADSOLVE_PATH;
  const std::string firstPrompt = "Please enter the x square term of the quadratic equation";
  WatchWindowsMade();

  {
    SCOPED_TRACE("a pipe at its end with no writer");
    program = Launch(desktop, solver, Environment(), Input::pipe, "");
    console = WaitForWindowOf(desktop, program.pid);
    ASSERT_NE(console, 0u) << "no window; the program printed: " << program.printed;
    CloseButton(desktop, console);
    ASSERT_TRUE(WaitForEnd(program));
    EXPECT_EQ(program.printed, "");
    Kill(program);
    WindowsMade();
  }

  {
    SCOPED_TRACE("a pipe with answers");
    program = Launch(desktop, solver, Environment(), Input::pipe, "1\n-3\n2\n");
    ASSERT_TRUE(WaitForEnd(program));
    EXPECT_EQ(program.status, 0);
    EXPECT_NE(program.printed.find("2.0000000000E+00   1.0000000000E+00"), std::string::npos)
        << program.printed;
    EXPECT_EQ(WindowsMade(), 0);
    Kill(program);
  }

  {
    SCOPED_TRACE("a pipe whose writer is still open");
    program = Launch(desktop, solver, Environment(), Input::pipeKeptOpen);
    ASSERT_TRUE(WaitForPrinted(program, firstPrompt)) << program.printed;
    const std::string answers = "1\n-3\n2\n";
    ASSERT_EQ(write(program.input, answers.data(), answers.size()),
              static_cast<ssize_t>(answers.size()));
    close(program.input);
    program.input = -1;
    ASSERT_TRUE(WaitForEnd(program));
    EXPECT_EQ(program.status, 0);
    EXPECT_NE(program.printed.find("2.0000000000E+00   1.0000000000E+00"), std::string::npos)
        << program.printed;
    EXPECT_EQ(WindowsMade(), 0);
    Kill(program);
  }

  {
    SCOPED_TRACE("a pseudo-terminal of another session");
    program = Launch(desktop, solver, Environment(), Input::otherTerminal);
    ASSERT_GE(program.input, 0);
    // The terminal dialogue's first prompt, on the terminal or on standard
    // output, whichever it writes to.
    std::string shown;
    bool prompted = false;
    for (int waited = 0; !prompted && waited < 10000; waited += 20) {
      pollfd master = {program.input, POLLIN, 0};
      if (poll(&master, 1, 20) == 1 && (master.revents & POLLIN) != 0) {
        char buffer[512];
        ssize_t n = read(program.input, buffer, sizeof buffer);
        if (n > 0) shown.append(buffer, static_cast<std::size_t>(n));
      }
      prompted = shown.find(firstPrompt) != std::string::npos ||
                 WaitForPrinted(program, firstPrompt, 0);
    }
    EXPECT_TRUE(prompted) << shown << program.printed;
    EXPECT_EQ(WindowsMade(), 0);
    EXPECT_NE(program.pid, -1);
    Kill(program);
  }
}
#endif

// The installed layout: programs in bin/, the plugin found relative to them,
// a manual page and a menu entry for each.
TEST_F(FromTheDesktop, InstalledProgramsFindTheirWindowAndTheirMenuEntries) {
  char made[] = "/tmp/window-install-XXXXXX";
  ASSERT_NE(mkdtemp(made), nullptr);
  const std::string prefix = made;
  const std::string install =
      std::string("'" CMAKE_COMMAND "' --install '" BUILD_DIR "' --prefix '") + prefix +
      "' >/dev/null";
  ASSERT_EQ(std::system(install.c_str()), 0);

  std::vector<std::string> programs = {"timesdrill"};
#ifdef QUADSOLVE_PATH
  programs.push_back("quadsolve");
#endif
  for (const std::string& name : programs) {
    SCOPED_TRACE(name);
    const std::string manual = prefix + "/share/man/man1/" + name + ".1";
    const std::string entry = prefix + "/share/applications/" + name + ".desktop";
    EXPECT_EQ(access(manual.c_str(), R_OK), 0);
    EXPECT_EQ(access(entry.c_str(), R_OK), 0);
    // The manual page formats without a warning.
    std::string format = "groff -man -ww -z '" + manual + "' 2>&1 | grep -q .";
    EXPECT_NE(std::system(format.c_str()), 0) << "groff warns about " << manual;
    if (std::system("command -v desktop-file-validate >/dev/null") == 0) {
      EXPECT_EQ(std::system(("desktop-file-validate '" + entry + "'").c_str()), 0);
    }

    const std::string installed = prefix + "/bin/" + name;
    Start(installed);
    if (HasFatalFailure()) return;
    EXPECT_EQ(Title(desktop, console), RunningTitle(RealPath(installed)));
    CloseButton(desktop, console);
    ASSERT_TRUE(WaitForEnd(program));
    EXPECT_EQ(program.status, 255) << program.printed;
    Kill(program);
  }
  std::filesystem::remove_all(prefix);
}

// Without the font a run from the desktop ends with 255 and one line that
// names the font and the package that has it.
TEST_F(FromTheDesktop, WithoutTheFontOneLineNamesItAndItsPackage) {
  if (std::system("unshare -m true 2>/dev/null") != 0) {
    GTEST_SKIP() << "no mount namespace to hide the fonts in";
  }
  char script[] = "/tmp/window-test-nofont-XXXXXX";
  int fd = mkstemp(script);
  ASSERT_GE(fd, 0);
  const std::string text =
      "#!/bin/sh\nexec unshare -m sh -c 'mount -t tmpfs none /usr/share/fonts && exec \"$0\"' '" +
      kTimesdrill + "'\n";
  ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  close(fd);
  chmod(script, 0700);
  program = Launch(desktop, script, Environment());
  ASSERT_TRUE(WaitForEnd(program));
  unlink(script);
  EXPECT_EQ(program.status, 255);
  EXPECT_EQ(std::count(program.printed.begin(), program.printed.end(), '\n'), 1) << program.printed;
  EXPECT_NE(program.printed.find("DejaVu Sans Mono"), std::string::npos) << program.printed;
  EXPECT_NE(program.printed.find("fonts-dejavu-core"), std::string::npos) << program.printed;
  EXPECT_TRUE(WindowTitles(desktop).empty());
}

// A start from the desktop whose window plugin cannot be loaded ends with 255
// and one line naming the plugin, the loader's reason and the package that
// installs the plugin: here a copy of the program with no plugin anywhere,
// and one with a file in the plugin's place that is no shared object. The
// load fails before any display is asked for.
TEST(WithoutThePlugin, OneLineNamesThePluginTheReasonAndThePackage) {
  struct Case {
    const char* what;
    std::string pluginText;  // what the plugin's file beside the program holds; none if empty
    std::string named;       // the plugin file the line names, from the copy's folder
    std::string reason;
  };
  const Case cases[] = {
      {"no plugin", "", "/../lib/console-arithmetic/console-window.so", "No such file or directory"},
      {"not a shared object", std::string(256, 'x'), "/console-window.so", "invalid ELF header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char made[] = "/tmp/window-test-noplugin-XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    const std::string folder = made;
    std::filesystem::copy_file(kTimesdrill, folder + "/timesdrill");
    if (!c.pluginText.empty()) {
      FILE* plugin = std::fopen((folder + "/console-window.so").c_str(), "w");
      ASSERT_NE(plugin, nullptr);
      std::fputs(c.pluginText.c_str(), plugin);
      std::fclose(plugin);
    }
    PipedOptions options;
    options.in = PipedOptions::In::devNull;
    options.environment = {"DISPLAY=:97", "WAYLAND_DISPLAY"};
    PipedRun run = RunPiped(folder + "/timesdrill", "", options);
    std::filesystem::remove_all(folder);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 1) << run.errors;
    EXPECT_NE(run.errors.find(folder + c.named + " cannot be loaded"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find(c.reason), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("console-arithmetic-window"), std::string::npos) << run.errors;
  }
}

// WM_NAME, which older window managers and taskbars read, says what
// _NET_WM_NAME says, whatever the characters of the program's path.
TEST_F(FromTheDesktop, TheTitleReadsTheSameInEachOfItsProperties) {
  for (const std::string folder : {"\xc3\x9c" "bungen", "\xe7\xb7\xb4\xe7\xbf\x92"}) {
    SCOPED_TRACE(folder);
    char made[] = "/tmp/window-names-XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    const std::string place = std::string(made) + "/" + folder;
    const std::string copy = "mkdir '" + place + "' && cp '" + kTimesdrill + "' '" +
                             kTimesdrill.substr(0, kTimesdrill.rfind('/')) + "/console-window.so' '" +
                             place + "/'";
    ASSERT_EQ(std::system(copy.c_str()), 0);
    const std::string program = place + "/timesdrill";
    Start(program);
    if (HasFatalFailure()) return;
    auto wmName = [&] {
      XTextProperty property = {};
      std::string name;
      if (XGetWMName(desktop.connection, console, &property) == 0) return name;
      char** list = nullptr;
      int count = 0;
      if (Xutf8TextPropertyToTextList(desktop.connection, &property, &list, &count) == Success &&
          count > 0) {
        name = list[0];
      }
      if (list != nullptr) XFreeStringList(list);
      XFree(property.value);
      return name;
    };
    const std::string title = RunningTitle(RealPath(program));
    EXPECT_EQ(Title(desktop, console), title);
    EXPECT_EQ(wmName(), title);
    Type("0");
    Key("Return");
    ASSERT_TRUE(WaitForTitle(desktop, console, InactiveTitle(RealPath(program))));
    EXPECT_EQ(wmName(), InactiveTitle(RealPath(program)));
    Kill(this->program);
    std::filesystem::remove_all(made);
  }
}

}  // namespace
