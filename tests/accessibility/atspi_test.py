#!/usr/bin/python3
"""The console window as a screen reader reads it.

Each case runs the built program on a virtual desktop of its own (Xvfb with
openbox), with a session bus and an accessibility bus of its own
(dbus-daemon with a session configuration in the case's folder,
at-spi-bus-launcher), and reads the window back through the accessibility
bus as a screen reader does (pyatspi): the application, the frame and its
title, the terminal's text and caret, the text events that output sends,
and the error box's alert. With accessibility off it reads the process's
map: no ATK library is loaded.

  atspi_test.py PROGRAM_DIR [unittest arguments]

Exits 77 (skipped) where Xvfb, openbox, xdotool, xprop, xev, dbus-daemon,
the accessibility bus or pyatspi is missing; the screen reader's case skips
where orca is missing.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import unittest

SKIP = 77
LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
PROGRAM_DIR = ""

SESSION_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir={folder}</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""


def missing():
    for tool in ("Xvfb", "openbox", "xdotool", "xprop", "xev", "dbus-daemon", "dbus-send"):
        if shutil.which(tool) is None:
            return tool + " is not installed"
    if not os.path.exists("/usr/bin/python3"):
        return "Debian's python3 is not installed"
    if not os.access(LAUNCHER, os.X_OK):
        return "at-spi2-core's bus launcher is not installed"
    try:
        import pyatspi  # noqa: F401
    except ImportError:
        return "python3-pyatspi is not installed"
    return None


def running_title(program):
    """The console's title while a run goes on: its program's path, as much
    of it as a title holds (the first 79 characters)."""
    return os.path.realpath(program)[:79]


def wait_for(what, check, seconds=30.0):
    """The value of check() once it is true; fails after the deadline."""
    deadline = time.monotonic() + seconds
    last = None
    while time.monotonic() < deadline:
        try:
            last = check()
        except Exception as error:  # the tree changes under the reader
            last = error
        else:
            if last:
                return last
        time.sleep(0.05)
    raise AssertionError("timed out waiting for %s (last: %r)" % (what, last))


class Desktop:
    """Xvfb, openbox, a session bus and, when asked, the accessibility bus,
    all in a folder of the case's own; stopped with every process it
    started."""

    def __init__(self, accessibility_bus=True, enabled=True, reader=False):
        self.folder = tempfile.mkdtemp(prefix="atspi-test-")
        self.processes = []
        env = dict(os.environ)
        for name in ("DBUS_SESSION_BUS_ADDRESS", "AT_SPI_BUS_ADDRESS", "WAYLAND_DISPLAY",
                     "DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN", "NO_AT_BRIDGE"):
            env.pop(name, None)
        for name in ("HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"):
            path = os.path.join(self.folder, name.lower())
            os.makedirs(path, mode=0o700)
            env[name] = path
        env["GSETTINGS_BACKEND"] = "memory"
        self.env = env
        try:
            self._start_display()
            if accessibility_bus is not None:
                self._start_session_bus()
            if accessibility_bus:
                self._start_accessibility_bus(enabled)
            if reader:
                # Our own reader uses the same buses; it connects once, at
                # its first question.
                os.environ["DBUS_SESSION_BUS_ADDRESS"] = self.env["DBUS_SESSION_BUS_ADDRESS"]
                os.environ["DISPLAY"] = self.env["DISPLAY"]
        except BaseException:
            self.stop()
            raise

    def _spawn(self, command, **options):
        process = subprocess.Popen(command, env=self.env, start_new_session=True,
                                   stdin=subprocess.DEVNULL, **options)
        self.processes.append(process)
        return process

    def _start_display(self):
        read, write = os.pipe()
        self._spawn(["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                    pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        with os.fdopen(read, "rb") as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.env["DISPLAY"] = ":" + number.decode()
        self._spawn(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for("openbox", lambda: subprocess.run(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=self.env, capture_output=True,
            text=True).stdout.count("window id") > 0)
        self._wait_until_windows_are_managed()

    def _clients(self):
        listed = subprocess.run(["xprop", "-root", "_NET_CLIENT_LIST"], env=self.env,
                                capture_output=True, text=True).stdout
        return {int(word.rstrip(","), 16) for word in listed.split() if word.startswith("0x")}

    def _wait_until_windows_are_managed(self):
        """openbox names itself on the root window before it manages
        windows, and a window mapped in between is never managed (never
        shown, never focused): it is ready once a window mapped now shows up
        among its clients. The probe is xev's window."""
        for _ in range(50):
            probe = subprocess.Popen(["xev", "-geometry", "10x10"], env=self.env, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, start_new_session=True)
            try:
                # "Outer window is 0x…, inner window is 0x…"
                words = probe.stdout.readline().replace(",", " ").split()
                window = int(words[3], 16) if len(words) > 3 and words[3].startswith("0x") else None
                try:
                    managed = window is not None and wait_for(
                        "the probe window managed", lambda: window in self._clients(), 0.3)
                except AssertionError:
                    managed = False
            finally:
                probe.kill()
                probe.wait()
                probe.stdout.close()
            if managed:
                wait_for("the probe window gone", lambda: window not in self._clients(), 3)
                return
        raise RuntimeError("openbox manages no window")

    def _start_session_bus(self):
        config = os.path.join(self.folder, "session.conf")
        with open(config, "w") as out:
            out.write(SESSION_CONFIG.format(folder=self.folder))
        bus = self._spawn(["dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=1"],
                          stdout=subprocess.PIPE, text=True)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()

    def _start_accessibility_bus(self, enabled):
        self._spawn([LAUNCHER, "--launch-immediately"], stderr=subprocess.DEVNULL)
        value = "true" if enabled else "false"
        wait_for("the accessibility bus", lambda: subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
             "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled",
             "variant:boolean:" + value], env=self.env, capture_output=True).returncode == 0)

    def launch(self, program):
        """The program started as a menu starts it: no controlling
        terminal, standard input /dev/null."""
        return self._spawn([os.path.join(PROGRAM_DIR, program, program)],
                           stdout=subprocess.PIPE, stderr=subprocess.STDOUT)

    def output_of(self, process):
        """What a launched program wrote, once it is ended, for a failure's
        report."""
        if process.poll() is None:
            process.kill()
        process.wait(timeout=10)
        return process.stdout.read().decode(errors="replace") if process.stdout else ""

    def xdotool(self, *arguments):
        subprocess.run(["xdotool", *arguments], env=self.env, check=True)

    def stop(self):
        # One at a time, the last started first: the program while its
        # display and buses are still there, the display last.
        for process in reversed(self.processes):
            try:
                os.killpg(process.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
            if process.stdout is not None:
                process.stdout.close()
        # What the launcher started (the accessibility bus and its
        # registry) went with its process group.
        shutil.rmtree(self.folder, ignore_errors=True)


def application(pid):
    import pyatspi
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def role_name(node):
    return node.getRoleName()


def terminal_of(app):
    frame = app.getChildAtIndex(0)
    return frame, frame.getChildAtIndex(0)


def text_of(node):
    text = node.queryText()
    return text.getText(0, -1)


class Events:
    """The text events of one object, as the reader hears them."""

    def __init__(self, kinds):
        import pyatspi
        self.pyatspi = pyatspi
        self.seen = []
        self.kinds = kinds
        for kind in kinds:
            pyatspi.Registry.registerEventListener(self._heard, kind)

    def _heard(self, event):
        self.seen.append((event.type, event.detail1, event.detail2, event.any_data,
                          event.source.getRoleName() if event.source else ""))

    def pump(self):
        from gi.repository import GLib
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass

    def wait(self, what, check, seconds=30.0):
        def look():
            self.pump()
            return check(self.seen)
        return wait_for(what, look, seconds)

    def close(self):
        for kind in self.kinds:
            self.pyatspi.Registry.deregisterEventListener(self._heard, kind)


class ReadByScreenReader(unittest.TestCase):
    """One desktop for the cases, each with a run of its own."""

    @classmethod
    def setUpClass(cls):
        cls.desktop = Desktop(reader=True)

    @classmethod
    def tearDownClass(cls):
        cls.desktop.stop()

    def start(self, program):
        self.program = self.desktop.launch(program)
        self.addCleanup(self.end_run)
        self.path = running_title(os.path.join(PROGRAM_DIR, program, program))
        try:
            app = wait_for("the application " + program, lambda: application(self.program.pid))
        except AssertionError as failure:
            raise AssertionError("%s; the program wrote: %r" % (failure, self.desktop.output_of(self.program)))
        self.assertEqual(app.name, program)
        return app

    def end_run(self):
        if self.program.poll() is None:
            self.program.kill()
        self.program.wait(timeout=10)
        self.program.stdout.close()
        self.desktop.processes.remove(self.program)

    def test_prompt_typing_and_verdict(self):
        app = self.start("quadsolve")
        self.assertEqual(role_name(app), "application")
        frame, terminal = terminal_of(app)
        self.assertEqual(role_name(frame), "frame")
        self.assertEqual(frame.name, self.path)
        self.assertEqual(role_name(terminal), "terminal")
        prompt = "Please enter the x square term of the quadratic equation  "
        wait_for("the first prompt", lambda: text_of(terminal).startswith(prompt))
        text = terminal.queryText()
        self.assertEqual(text.caretOffset, len(prompt))
        self.assertEqual(text_of(terminal), prompt + "\n" * 24)
        wait_for("the frame active", lambda: frame.getState().contains(
            __import__("pyatspi").STATE_ACTIVE))

        events = Events(["object:text-changed:insert", "object:text-caret-moved"])
        self.addCleanup(events.close)
        self.desktop.xdotool("type", "--delay", "50", "12")
        events.wait("the typed digits", lambda seen: [e[3] for e in seen if e[0].endswith("insert")] == ["1", "2"])
        self.assertEqual(text.caretOffset, len(prompt) + 2)
        self.assertIn(("object:text-caret-moved", len(prompt) + 2, 0), [e[:3] for e in events.seen])

        self.desktop.xdotool("key", "Return")
        second = "Please enter the x term of the quadratic equation  "
        wait_for("the second prompt", lambda: text_of(terminal).split("\n")[1] == second)
        self.assertEqual(text.caretOffset, len(prompt) + 2 + 1 + len(second))
        # The new prompt came as one insertion after the first line.
        events.wait("the second prompt's insertion", lambda seen: any(
            e[0].endswith("insert") and e[1] == len(prompt) + 3 for e in seen))
        inserted = [e for e in events.seen if e[0].endswith("insert")]
        self.assertEqual(inserted[-1][1:4], (len(prompt) + 3, len(second), second))

        for answer in ("0", "3"):
            self.desktop.xdotool("type", "--delay", "50", "--", answer)
            self.desktop.xdotool("key", "Return")
        verdict = "This equation has no real root."
        wait_for("the verdict", lambda: verdict in text_of(terminal))
        wait_for("the inactive title", lambda: frame.name == "(Inactive %s)" % self.path)

    def test_error_box_is_an_alert(self):
        import pyatspi
        app = self.start("quadsolve")
        frame, terminal = terminal_of(app)
        wait_for("the first prompt", lambda: text_of(terminal).startswith("Please"))
        events = Events(["window:activate"])
        self.addCleanup(events.close)
        self.desktop.xdotool("type", "--delay", "50", "x")
        self.desktop.xdotool("key", "Return")
        alert = wait_for("the alert", lambda: app.childCount == 2 and app.getChildAtIndex(1))
        self.assertEqual(role_name(alert), "alert")
        self.assertEqual(alert.name, "Error")
        label, button = alert.getChildAtIndex(0), alert.getChildAtIndex(1)
        self.assertRegex(text_of(label), r"^Runtime error 106 at [0-9A-F]{4}:[0-9A-F]{4}\.$")
        self.assertEqual(role_name(button), "push button")
        self.assertEqual(button.name, "OK")
        self.assertTrue(button.getState().contains(pyatspi.STATE_FOCUSED))
        self.assertFalse(terminal.getState().contains(pyatspi.STATE_FOCUSED))
        events.wait("the alert announced", lambda seen: any(e[4] == "alert" for e in seen))
        self.desktop.xdotool("key", "Return")
        self.assertEqual(self.program.wait(timeout=10), 106)

    def test_scroll_removes_the_top_row_and_inserts_only_the_new_one(self):
        # The drill's four lines and the quadratic's prompts fill no
        # screen; answers typed with line ends do: each line end at the
        # last row scrolls.
        app = self.start("quadsolve")
        frame, terminal = terminal_of(app)
        wait_for("the first prompt", lambda: text_of(terminal).startswith("Please"))
        events = Events(["object:text-changed:insert", "object:text-changed:delete"])
        self.addCleanup(events.close)
        # Blank lines are no answer: the read goes on to the next line,
        # each Return moving the cursor down a row.
        for _ in range(24):
            self.desktop.xdotool("key", "Return")
        wait_for("the cursor on the last row", lambda: terminal.queryText().caretOffset ==
                 len(text_of(terminal)))
        before = text_of(terminal)
        top = before.split("\n")[0] + "\n"
        del events.seen[:]
        self.desktop.xdotool("type", "7")
        self.desktop.xdotool("key", "Return")
        second = "Please enter the x term of the quadratic equation  "
        wait_for("the scrolled screen", lambda: text_of(terminal).endswith("7\n" + second))
        events.wait("the scroll's events", lambda seen: any(e[3] == second for e in seen))
        changes = [e[:4] for e in events.seen if e[0].startswith("object:text-changed")]
        typed = changes.index(("object:text-changed:insert", len(before), 1, "7"))
        # The line end scrolls: the top row goes, an empty row comes; then
        # the prompt is written on it.
        end = len(before) + 1 - len(top)
        self.assertEqual(changes[typed + 1:], [
            ("object:text-changed:delete", 0, len(top), top),
            ("object:text-changed:insert", end, 1, "\n"),
            ("object:text-changed:insert", end + 1, len(second), second)])
        self.assertEqual(len(text_of(terminal).split("\n")), 25)

    def test_a_slow_accessibility_bus_still_gets_the_window(self):
        # The bus that says whether accessibility is on answers only after
        # three seconds, as a busy session's may: the window waits for the
        # answer and is read all the same.
        launcher = next(p for p in self.desktop.processes if p.args[0] == LAUNCHER)
        os.kill(launcher.pid, signal.SIGSTOP)
        answer = threading.Timer(3.0, os.kill, (launcher.pid, signal.SIGCONT))
        self.addCleanup(os.kill, launcher.pid, signal.SIGCONT)
        self.addCleanup(answer.cancel)
        answer.start()
        app = self.start("quadsolve")
        frame, terminal = terminal_of(app)
        wait_for("the first prompt", lambda: text_of(terminal).startswith("Please"))


class SpokenByOrca(unittest.TestCase):
    """What a screen reader says, from its own log of its speech: the
    window, the prompt, a typed key, and the error box. Its speech goes
    nowhere: the speech server it would start is refused. The log is a
    terminal of the test's own, which the reader writes line by line."""

    def read_log(self, master):
        while True:
            try:
                chunk = os.read(master, 65536)
            except OSError:
                return
            if not chunk:
                return
            with self.lock:
                self.text += chunk.decode(errors="replace")

    def spoken(self):
        with self.lock:
            return "".join(line for line in self.text.splitlines(True) if "SPEECH OUTPUT:" in line)

    def test_prompt_key_and_box(self):
        if shutil.which("orca") is None:
            self.skipTest("orca is not installed")
        import threading
        master, log = os.openpty()
        self.addCleanup(os.close, master)
        self.addCleanup(os.close, log)
        self.lock = threading.Lock()
        self.text = ""
        reader = threading.Thread(target=self.read_log, args=(master,), daemon=True)
        reader.start()
        desktop = Desktop()
        self.addCleanup(desktop.stop)
        desktop.env["SPEECHD_CMD"] = "/bin/false"
        desktop._spawn(["orca", "--replace", "--debug-file", os.ttyname(log)],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for("the screen reader", lambda: "Screen reader on." in self.spoken(), 60)
        program = desktop.launch("quadsolve")
        path = running_title(os.path.join(PROGRAM_DIR, "quadsolve", "quadsolve"))
        # What it said, for a failure's report.
        self.addCleanup(lambda: sys.stderr.write("Orca said:\n" + self.spoken()[-3000:]))
        try:
            wait_for("the window spoken", lambda: "'%s frame.'" % path in self.spoken(), 60)
        except AssertionError as failure:
            raise AssertionError("%s; the program wrote: %r" % (failure, desktop.output_of(program)))
        wait_for("the prompt spoken", lambda: "'Please enter the x square term of the quadratic equation"
                 in self.spoken(), 60)
        desktop.xdotool("type", "x")
        wait_for("the key spoken", lambda: "SPEECH OUTPUT: 'x'" in self.spoken(), 60)
        desktop.xdotool("key", "Return")
        wait_for("the box spoken", lambda: "'alert Error.'" in self.spoken(), 60)
        wait_for("the message spoken", lambda: "'Runtime error 106 at " in self.spoken(), 60)
        self.assertRegex(self.spoken(), r"'alert Error.'.*\s+.*'Runtime error 106 at [0-9A-F]{4}:[0-9A-F]{4}\.'")
        desktop.xdotool("key", "Return")
        self.assertEqual(program.wait(timeout=30), 106)


def mapped_atk(pid):
    with open("/proc/%d/maps" % pid) as maps:
        return [line.split()[-1] for line in maps if "libatk" in line]


class AccessibilityOff(unittest.TestCase):
    """No ATK library in the process, with no bus and with a bus saying no;
    with a bus saying yes, it is there (the check reads the right thing)."""

    def finished_run(self, accessibility_bus, enabled):
        """The drill answered, its window inactive: the whole run is behind
        it, and whatever it loads it has loaded."""
        desktop = Desktop(accessibility_bus=accessibility_bus, enabled=enabled)
        self.addCleanup(desktop.stop)
        program = desktop.launch("timesdrill")
        window = wait_for("the window", lambda: subprocess.run(
            ["xdotool", "search", "--pid", str(program.pid)], env=desktop.env,
            capture_output=True, text=True, timeout=5).stdout.split())[0]
        # The keyboard's focus given to the window as soon as it is shown,
        # whether or not the window manager has framed it yet.
        wait_for("the window focused", lambda: subprocess.run(
            ["xdotool", "windowfocus", "--sync", window], env=desktop.env,
            capture_output=True, timeout=5).returncode == 0)
        desktop.xdotool("type", "1")
        desktop.xdotool("key", "Return")
        wait_for("the inactive title", lambda: subprocess.run(
            ["xdotool", "getwindowname", window], env=desktop.env, capture_output=True,
            text=True, timeout=5).stdout.startswith("(Inactive "))
        return program

    def test_cases(self):
        for name, bus, enabled, expect in (("no session bus", None, False, False),
                                           ("a bus saying no", True, False, False),
                                           ("a bus saying yes", True, True, True)):
            with self.subTest(name):
                program = self.finished_run(bus, enabled)
                self.assertEqual(bool(mapped_atk(program.pid)), expect, mapped_atk(program.pid))
                self.doCleanups()


if __name__ == "__main__":
    reason = missing()
    if reason:
        print("SKIPPED:", reason)
        sys.exit(SKIP)
    PROGRAM_DIR = sys.argv[1]
    unittest.main(argv=sys.argv[:1] + sys.argv[2:])
