#!/usr/bin/env bash
# The Windows build of both programs under Wine, against the Linux build:
#   wine_test.sh build   SOURCE WINDIR           the Windows build and the tests' own programs
#   wine_test.sh prefix  PREFIX                 makes the run's own Wine prefix
#   wine_test.sh piped   PREFIX WINDIR LINUXDIR  piped dialogues, transcripts alike
#   wine_test.sh clock   PREFIX WINDIR LINUXDIR  timesdrill at fixed clock readings
#   wine_test.sh console PREFIX WINDIR PARENT LINUXDIR  the Windows console on tmux
#   wine_test.sh loads   PREFIX WINDIR          a piped run loads none of the window's libraries
#   wine_test.sh guard   PREFIX WINDIR          the stack protector's guard and its reports
#   wine_test.sh imports WINDIR                  only Windows' own libraries imported, the subsystems
# Exits 77 (skipped) where MinGW-w64, Wine, tmux or libfaketime is missing.
set -uo pipefail
source "$(dirname "$0")/../support/own_processes.sh"

mode=$1
shift
skip() { echo "SKIPPED: $*"; exit 77; }
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

use_prefix() {
  export WINEPREFIX=$1 WINEDEBUG=-all
  unset DISPLAY WAYLAND_DISPLAY
  command -v wine >/dev/null || skip "wine is not installed"
  have_mingw || skip "MinGW-w64 is not installed"
  [ -f "$WINEPREFIX/system.reg" ] || { echo "FAIL: no Wine prefix at $WINEPREFIX"; exit 1; }
  # The transcripts of this test, apart from those of the tests beside it.
  work=$own_folder
  # The tests of a prefix take turns: its server is this test's alone, and
  # has ended, its programs with it, when the test ends.
  at_exit 'wineserver -w 2>/dev/null'
}

# wine_run pipe|file INPUT OUT ERR COMMAND...: runs the command with its
# standard input from a pipe holding the file INPUT, or from the file
# itself, its standard output in OUT and its error in ERR; returns its exit
# status. About one run in some hundreds, Wine itself loses its server: the
# run ends with 1, prints nothing, and Wine says "recvmsg: Connection reset
# by peer". Such a run is made once more; any other outcome stands.
wine_run() {
  local how=$1 input=$2 out=$3 err=$4 status try
  shift 4
  for try in 1 2; do
    if [ "$how" = pipe ]; then
      cat "$input" | "$@" >"$out" 2>"$err"
    else
      "$@" <"$input" >"$out" 2>"$err"
    fi
    status=$?
    if [ "$try" = 1 ] && lost_server "$status" "$out" "$err"; then
      echo "Wine lost its server (status 1, no output): the run is made once more"
      continue
    fi
    break
  done
  return "$status"
}

# lost_server STATUS OUT ERR: the signature of a run whose Wine lost its
# server.
lost_server() {
  [ "$1" = 1 ] && [ ! -s "$2" ] && grep -q 'recvmsg: Connection reset by peer' "$3"
}

# The Windows path of a file of ours: Wine's Z: drive is the root.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

have_mingw() { command -v x86_64-w64-mingw32-g++ >/dev/null && command -v x86_64-w64-mingw32-objdump >/dev/null; }

case $mode in
build)
  have_mingw || skip "MinGW-w64 is not installed"
  source_dir=$1 windir=$2
  "$source_dir/scripts/build-windows.sh" "$windir" || exit 1
  x86_64-w64-mingw32-g++ -municode -static -O1 -Wall -Wextra \
    "$source_dir/tests/win32/console_parent.cpp" -o "$windir/console_parent.exe" || exit 1
  # A screen reader's questions to the console window, for its tests.
  x86_64-w64-mingw32-g++ -municode -static -O1 -Wall -Wextra \
    "$source_dir/tests/win32/screen_reader.cpp" -o "$windir/screen_reader.exe" \
    -loleacc -lole32 -loleaut32 -luuid || exit 1
  # The programs' stack protector on its own, built as the programs are.
  x86_64-w64-mingw32-g++ -std=c++20 -static -O2 -Wall -Wextra -Wpedantic -fstack-protector-strong \
    -I"$source_dir" "$source_dir/tests/win32/stack_guard_probe.cpp" \
    "$source_dir/console/platform/win32/stack_guard.cpp" -o "$windir/stack_guard_probe.exe" || exit 1
  ;;

prefix)
  command -v wine >/dev/null || skip "wine is not installed"
  export WINEPREFIX=$1 WINEDEBUG=-all
  unset DISPLAY WAYLAND_DISPLAY
  rm -rf "$WINEPREFIX"
  wineboot --init >/dev/null 2>&1
  # The prefix is made once the server that wrote it has gone.
  wineserver --wait
  [ -f "$WINEPREFIX/system.reg" ] || { echo "FAIL: wineboot made no prefix"; exit 1; }
  ;;

piped)
  use_prefix "$1"
  windir=$2 linuxdir=$3
  # Each row: program, its answers (printf escapes), the exit status.
  while IFS='|' read -r program answers status; do
    [ -n "$program" ] || continue
    printf "$answers" >"$work/answers.txt"
    # The window program and the console program alike.
    for file in "$program.exe" "$program.com"; do
      # Standard input from a pipe, the transcript to a file, as a script has them.
      wine_run pipe "$work/answers.txt" "$work/windows.out" "$work/windows.err" \
        wine "$windir/$file"
      got=$?
      printf "$answers" | "$linuxdir/$program/$program" >"$work/linux.out" 2>"$work/linux.err"
      linux=$?
      [ "$got" = "$status" ] || fail "$file '$answers': status $got on Windows, $status wanted"
      [ "$linux" = "$status" ] || fail "$file '$answers': status $linux on Linux, $status wanted"
      # Windows ends each line with CR LF, Linux with LF; nothing else differs.
      if grep -q $'[^\r]$' <(sed -n '$!p' "$work/windows.out"); then
        fail "$file '$answers': a line of the transcript ends without CR LF"
      fi
      for stream in out err; do
        if ! cmp -s <(tr -d '\r' <"$work/windows.$stream") "$work/linux.$stream"; then
          fail "$file '$answers': standard $stream differs from Linux's"
          diff <(tr -d '\r' <"$work/windows.$stream" | od -c) <(od -c "$work/linux.$stream") | head -20
        fi
      done
      # A file for standard input is read as a pipe is.
      wine_run file "$work/answers.txt" "$work/fromfile.out" "$work/fromfile.err" \
        wine "$windir/$file"
      got=$?
      [ "$got" = "$status" ] || fail "$file '$answers' from a file: status $got"
      cmp -s "$work/fromfile.out" "$work/windows.out" ||
        fail "$file '$answers' from a file: not the transcript a pipe gives"
    done
  done <<'TABLE'
quadsolve|1\n200\n1\n|0
quadsolve|1\n2\n1\n|0
quadsolve|1\n0\n1\n|0
quadsolve|2\n-32768\n0\n|0
quadsolve|12\b\r\n2\r\n1\r\n|0
quadsolve|0\n2\n1\n|200
quadsolve|x\n|106
quadsolve|1\n2\n|0
TABLE
  ;;

clock)
  use_prefix "$1"
  windir=$2 linuxdir=$3
  faketime=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1
  [ -r "$faketime" ] || skip "libfaketime is not installed"
  # The prefix's server keeps the real clock: only the programs get the
  # frozen one. It stays a little while after its last program.
  wineserver -p10
  # A clock reading, an answer, and what the verdict says: the problem and
  # the verdict come from the reading, the same on both systems.
  while read -r reading answer verdict; do
    [ -n "$reading" ] || continue
    clock=(env LD_PRELOAD=$faketime "FAKETIME=2026-12-22 $reading" TZ=UTC)
    printf '%s\n' "$answer" >"$work/answer.txt"
    wine_run pipe "$work/answer.txt" "$work/windows.out" "$work/windows.err" \
      "${clock[@]}" wine "$windir/timesdrill.exe"
    got=$?
    printf '%s\n' "$answer" | "${clock[@]}" "$linuxdir/timesdrill/timesdrill" >"$work/linux.out" 2>/dev/null
    linux=$?
    [ "$got" = "$linux" ] || fail "at $reading: status $got on Windows, $linux on Linux"
    cmp -s <(tr -d '\r' <"$work/windows.out") "$work/linux.out" ||
      fail "at $reading answering $answer: the transcripts differ"
    grep -q "$verdict" "$work/windows.out" || fail "at $reading answering $answer: no '$verdict'"
    wine_run file "$work/answer.txt" "$work/fromfile.out" "$work/fromfile.err" \
      "${clock[@]}" wine "$windir/timesdrill.exe"
    cmp -s "$work/fromfile.out" "$work/windows.out" ||
      fail "at $reading from a file: not the transcript a pipe gives"
  done <<'TABLE'
07:15:42 1820 You are correct!
07:15:42 3 The correct answer should be    1820
00:00:00 4 You are correct!
23:59:59.99 2788 You are correct!
12:34:56 abc abc
TABLE
  ;;

console)
  use_prefix "$1"
  windir=$2 parent=$3 linuxdir=$4
  command -v tmux >/dev/null || skip "tmux is not installed"
  # A server for each session: a server that is ending takes no new one.
  sockets=()
  tmux_() { tmux -L "$socket" "$@"; }
  at_exit 'for socket in "${sockets[@]}"; do tmux_ kill-server 2>/dev/null; done'
  # Waits up to ten seconds until the pane shows text (a regular expression).
  wait_for() {
    for _ in $(seq 1 100); do
      tmux_ capture-pane -p | grep -Eq -- "$1" && return 0
      sleep 0.1
    done
    echo "--- the pane, waiting for: $1"
    tmux_ capture-pane -p
    return 1
  }
  # start NAME COMMAND [SHOWN]: runs the command in a tmux session of its
  # own, on a server named after NAME, and waits for the first prompt (or
  # for what SHOWN matches, a regular expression). A run whose
  # Wine lost its server before it (it ends with 1, and Wine says
  # "recvmsg: Connection reset by peer") is made once more, on a new server.
  start() {
    local try pane
    for try in 1 2; do
      socket=wine-console-$$-$1-$try
      sockets+=("$socket")
      tmux_ new-session -d -x 100 -y 30 "$2"
      for _ in $(seq 1 100); do
        pane=$(tmux_ capture-pane -p)
        grep -Eq -- "${3:-x square term of the quadratic equation}" <<<"$pane" && return 0
        if grep -q 'recvmsg: Connection reset by peer' <<<"$pane" &&
           grep -q '^\[shell status 1\]' <<<"$pane"; then
          echo "Wine lost its server (status 1, no output): the run is made once more"
          tmux_ kill-server
          continue 2
        fi
        sleep 0.1
      done
      break
    done
    echo "--- the pane, waiting for the first prompt"
    tmux_ capture-pane -p
    return 1
  }
  # The console program: cmd finds quadsolve.com before quadsolve.exe.
  exe=$(windows_path "$windir/quadsolve.com")
  # The dialogue through cmd, the program typed by its name in its folder,
  # as a user of the console has it: typed keys echoed and edited by the
  # program, the title while it runs, the verdict, the shell's prompt on a
  # fresh line after it.
  start dialogue \
    "cd '$windir' && WINEPREFIX=$WINEPREFIX WINEDEBUG=-all wine cmd /c quadsolve; echo \"[shell status \$?]\"; sleep 60" ||
    fail "no first prompt"
  title=$(tmux_ display -p '#{pane_title}')
  # The console's title holds the first 79 characters of the path.
  [ "$title" = "${exe:0:79}" ] ||
    fail "title while running: '$title', not the executable's path's first 79 characters"
  tmux_ send-keys 1x
  wait_for 'equation  1x$' || fail "typed keys not echoed"
  tmux_ send-keys BSpace Enter
  wait_for 'x term of the quadratic equation' || fail "no second prompt"
  tmux_ send-keys 2 Enter 1 Enter
  wait_for '^\[shell status 0\]' || fail "the run did not end with 0"
  screen=$(tmux_ capture-pane -p)
  grep -Fxq 'Please enter the x square term of the quadratic equation  1' <<<"$screen" ||
    fail "Backspace left the screen as: $(head -1 <<<"$screen")"
  # The verdict is longer than the console's 80 columns: it goes on in the
  # next row, although the pane is wider.
  grep -Fxq -A1 'This equation has two double roots, they are   -1.0000000000E+00-1.0000000000E+0' <<<"$screen" ||
    fail "no verdict on screen"
  [ "$(grep -A1 'two double roots' <<<"$screen" | sed -n 2p)" = 0 ] ||
    fail "the verdict's 81st column is not on the next row"
  tmux_ kill-server

  # Ctrl+C at the prompt, with a parent that leaves Ctrl+C to the program as
  # cmd does on Windows (Wine's own cmd ends itself at once instead).
  start break \
    "WINEPREFIX=$WINEPREFIX WINEDEBUG=-all wine '$parent' '$exe'; echo \"[shell status \$?]\"; sleep 60" ||
    fail "no first prompt under the parent"
  tmux_ send-keys 12
  wait_for 'equation  12$' || fail "typed keys not echoed under the parent"
  tmux_ send-keys C-c
  wait_for '^\[exit status 255\]' || fail "Ctrl+C did not end the run with 255"
  # The program's end left the cursor on a fresh row.
  tmux_ capture-pane -p | grep -Fxq 'Please enter the x square term of the quadratic equation  12' ||
    fail "no fresh row after the break"
  tmux_ kill-server

  # Ctrl+Break as a console that takes it as typed gives it: a key record
  # of virtual key 3 with Ctrl, and no control event. It is the break key.
  start break-record \
    "WINEPREFIX=$WINEPREFIX WINEDEBUG=-all wine '$parent' --break-key-at 'x square term' '$exe'; echo \"[shell status \$?]\"; sleep 60" ||
    fail "no first prompt for Ctrl+Break"
  wait_for '^\[exit status 255\]' || fail "Ctrl+Break as a key did not end the run with 255"
  tmux_ kill-server

  # Input from NUL, the screen the console's: NUL is a device but no
  # console, and its input has ended from the start. The screen shows what
  # Linux shows with input from /dev/null on a terminal.
  # Both programs of each pair: the console program as cmd finds it by
  # the name, the window program by its file's.
  for file in quadsolve quadsolve.exe timesdrill timesdrill.exe; do
    program=${file%.exe}
    socket=wine-console-$$-nul-${file/./-}
    sockets+=("$socket")
    tmux_ new-session -d -x 100 -y 30 \
      "cd '$windir' && WINEPREFIX=$WINEPREFIX WINEDEBUG=-all wine cmd /c '$file < NUL'; echo \"[shell status \$?]\"; sleep 60"
    wait_for '^\[shell status' || fail "$file < NUL did not end"
    windows_screen=$(tmux_ capture-pane -p | sed '/^$/d')
    tmux_ kill-server
    socket=linux-console-$$-nul-$program
    sockets+=("$socket")
    tmux_ new-session -d -x 100 -y 30 \
      "'$linuxdir/$program/$program' </dev/null; echo \"[shell status \$?]\"; sleep 60"
    wait_for '^\[shell status' || fail "Linux's $program </dev/null did not end"
    linux_screen=$(tmux_ capture-pane -p | sed '/^$/d')
    tmux_ kill-server
    # timesdrill's problem comes from the clock: only the rows before it
    # and the end are compared.
    if [ "$program" = timesdrill ]; then
      windows_screen=$(sed -n '$p' <<<"$windows_screen")
      linux_screen=$(sed -n '$p' <<<"$linux_screen")
    fi
    [ "$windows_screen" = "$linux_screen" ] ||
      fail "$file < NUL: the screen is not Linux's with </dev/null: $(printf '\n%s\n--- Linux:\n%s' "$windows_screen" "$linux_screen")"
  done

  # The end of the session (wineboot -e) while timesdrill waits for its
  # answer: the console goes away with the session, and the run ends with
  # 255. Wine tells a program of it through its top-level windows, which
  # need a display: a virtual one of the test's own.
  if command -v Xvfb >/dev/null; then
    # The prefix's programs so far had no display: they end first.
    wineserver -w
    Xvfb -displayfd 3 -nolisten tcp -screen 0 640x480x24 3>"$work/display" >/dev/null 2>&1 &
    xvfb=$!
    at_exit "kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null"
    for _ in $(seq 1 100); do
      [ -s "$work/display" ] && break
      sleep 0.1
    done
    display=:$(head -1 "$work/display")
    [ "$display" != : ] || fail "Xvfb gave no display"
    start session-end \
      "DISPLAY=$display WINEPREFIX=$WINEPREFIX WINEDEBUG=-all wine '$parent' '$(windows_path "$windir/timesdrill.com")'; echo \"[shell status \$?]\"; sleep 60" \
      '^_+$' || fail "no problem shown before the end of the session"
    DISPLAY=$display wineboot -e >/dev/null 2>&1 || fail "wineboot -e failed"
    wait_for '^\[exit status 255\]' || fail "the end of the session did not end the run with 255"
    tmux_ kill-server
    # The same with the answer typed in the console and the transcript in
    # a file: the piped dialogue, one end of it the console's.
    transcript=$work/session-end.out
    : >"$transcript"
    socket=wine-console-$$-session-end-piped
    sockets+=("$socket")
    tmux_ new-session -d -x 100 -y 30 \
      "DISPLAY=$display WINEPREFIX=$WINEPREFIX WINEDEBUG=-all wine cmd /c '$(windows_path "$windir/timesdrill.com") > $(windows_path "$transcript")'; echo \"[shell status \$?]\"; sleep 60"
    for _ in $(seq 1 100); do
      grep -q '^_' "$transcript" && break
      sleep 0.1
    done
    grep -q '^_' "$transcript" || fail "no problem in the transcript before the end of the session"
    DISPLAY=$display wineboot -e >/dev/null 2>&1 || fail "wineboot -e failed"
    wait_for '^\[shell status 255\]' ||
      fail "the end of the session did not end the piped run with the console's input with 255"
    tmux_ kill-server
    DISPLAY=$display wineserver -w
  else
    echo "skipped: the end of the session (Xvfb is not installed)"
  fi
  ;;

loads)
  use_prefix "$1"
  windir=$2
  # A piped run loads the system's core and the C runtime, with what the C
  # runtime's random generator loads (the stack protector's guard); not the
  # window's libraries (user32, gdi32 and theirs: win32u, imm32, version,
  # zlib1), nor the cryptographic provider's (bcrypt, crypt32, rsaenh).
  # Each run's loads are told from those of Wine's own services by the
  # process that made them.
  needed='^(kernelbase|kernel32|msvcrt|ucrtbase|sechost|advapi32)\.dll$'
  printf '1\n-3\n2\n' >"$work/answers.txt"
  for file in quadsolve.com quadsolve.exe timesdrill.com timesdrill.exe; do
    wine_run pipe "$work/answers.txt" "$work/out.txt" "$work/loads.txt" \
      env WINEDEBUG=+pid,+loaddll wine "$windir/$file"
    status=$?
    [ "$status" = 0 ] || fail "$file piped: status $status"
    [ -s "$work/out.txt" ] || fail "$file piped: no transcript"
    process=$(sed -n "s/^\([0-9a-f]*\):[0-9a-f]*:trace:loaddll:.* Loaded L\".*\\\\$file\" at .*/\1/p" \
      "$work/loads.txt" | head -1)
    if [ -z "$process" ]; then
      fail "$file: Wine's trace shows no load of the program"
      continue
    fi
    loaded=$(sed -n "s/^$process:[0-9a-f]*:trace:loaddll:.* Loaded L\"\(.*\)\" at .*/\1/p" "$work/loads.txt" |
      sed 's/.*\\//' | grep -vFx "$file" | tr 'A-Z' 'a-z' | sort -u)
    echo "$file piped loads: $(echo $loaded)"
    grep -qx kernel32.dll <<<"$loaded" || fail "$file: Wine's trace shows no load of kernel32.dll"
    while read -r dll; do
      [ -n "$dll" ] || continue
      grep -Eq "$needed" <<<"$dll" || fail "$file piped loads $dll"
    done <<<"$loaded"
  done
  ;;

guard)
  use_prefix "$1"
  windir=$2
  probe=$windir/stack_guard_probe.exe
  # The guard is drawn afresh for each run, and is no fixed value.
  guards=()
  for run in 1 2; do
    wine "$probe" guard >"$work/guard.out" 2>"$work/guard.err" || fail "guard run $run: status $?"
    guard=$(tr -d '\r' <"$work/guard.out")
    [[ $guard =~ ^[0-9a-fA-F]+$ ]] || { fail "guard run $run printed '$guard'"; continue; }
    [ $((16#$guard)) != 0 ] || fail "guard run $run: the guard is 0"
    [ $((16#$guard)) != $((0x0aff00)) ] || fail "guard run $run: the terminator guard, not a drawn one"
    guards+=("$guard")
  done
  [ "${#guards[@]}" != 2 ] || [ "${guards[0]}" != "${guards[1]}" ] ||
    fail "two runs drew the same guard ${guards[0]}"
  # An overrun ends the run at once with its message on standard error and
  # STATUS_STACK_BUFFER_OVERRUN (0xC0000409), of which Wine's exit status
  # keeps the low byte.
  while read -r mode message; do
    wine "$probe" "$mode" >"$work/$mode.out" 2>"$work/$mode.err"
    status=$?
    [ "$status" = 9 ] || fail "$mode: the run ended with $status, not STATUS_STACK_BUFFER_OVERRUN"
    grep -q 'went on past' "$work/$mode.out" && fail "$mode: the run went on past the overrun"
    grep -qF "$message" "$work/$mode.err" || fail "$mode: no '$message' on standard error"
  done <<'TABLE'
smash *** stack smashing detected ***: terminated
overflow *** buffer overflow detected ***: terminated
TABLE
  ;;

imports)
  windir=$1
  have_mingw || skip "MinGW-w64 is not installed"
  # Windows' own libraries: the system's DLLs and its C runtime.
  allowed='^(KERNEL32|USER32|GDI32|ADVAPI32|SHELL32|IMM32|COMCTL32|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+)\.dll$'
  for file in quadsolve.exe quadsolve.com timesdrill.exe timesdrill.com; do
    dlls=$(x86_64-w64-mingw32-objdump -p "$windir/$file" | sed -n 's/^\s*DLL Name: //p')
    [ -n "$dlls" ] || fail "$file: no imports found"
    echo "$file imports: $(echo $dlls)"
    while read -r dll; do
      grep -Eiq "$allowed" <<<"$dll" || fail "$file imports $dll"
    done <<<"$dlls"
    x86_64-w64-mingw32-objdump -f "$windir/$file" | grep -q 'pei-x86-64' ||
      fail "$file is not a 64-bit program"
    # Its icon and version information are resources of its own.
    x86_64-w64-mingw32-objdump -h "$windir/$file" | grep -q '\.rsrc' ||
      fail "$file has no resources"
    LC_ALL=C grep -aqP 'F\x00i\x00l\x00e\x00V\x00e\x00r\x00s\x00i\x00o\x00n' "$windir/$file" ||
      fail "$file has no version information"
    # The .exe is the window program, started with no console; the .com
    # the console program.
    case $file in
    *.exe) subsystem='Windows GUI' ;;
    *) subsystem='Windows CUI' ;;
    esac
    header=$(x86_64-w64-mingw32-objdump -p "$windir/$file")
    grep -q "^Subsystem.*($subsystem)" <<<"$header" || fail "$file is not a $subsystem program"
  done
  ;;

*)
  echo "usage: $0 build|prefix|piped|clock|console|loads|guard|imports ..." >&2
  exit 2
  ;;
esac

[ "$failures" -eq 0 ] || exit 1
