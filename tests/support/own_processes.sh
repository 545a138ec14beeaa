# Sourced by the tests written in bash. Every program the test starts, and
# all those start in turn, get a session bus address that cannot be
# connected to, so that no library starts a bus of its own, and a mark of
# the test's run in their environment. When the test ends, whatever still
# runs with that mark fails it: those processes are named, then killed.
# The test also gets a short folder of its own under /tmp, own_folder, for
# its files and its sockets, whose paths have a length limit; it is removed
# at the end.
#
# A test adds its own clean-up with at_exit CODE rather than trap ... EXIT;
# what it adds runs before the check, the last added first.

own_folder=$(mktemp -d /tmp/console-test-XXXXXX)
own_mark="own-$$-$(date +%s%N)"
export CONSOLE_TEST_RUN=$own_mark
export DBUS_SESSION_BUS_ADDRESS="unix:path=$own_folder/no-bus"
own_exit_code=()

at_exit() { own_exit_code=("$1" "${own_exit_code[@]}"); }

# The processes other than this shell that carry the mark, one "pid
# command" a line. The folders of /proc are listed before grep starts, by
# this shell itself, so that neither grep nor a subshell is among them.
own_left() {
  local list=$own_folder/left pid
  grep -lzx "CONSOLE_TEST_RUN=$own_mark" /proc/[0-9]*/environ >"$list" 2>/dev/null || true
  while IFS=/ read -r _ _ pid _; do
    [ "$pid" = $$ ] && continue
    [ -r "/proc/$pid/cmdline" ] || continue
    echo "$pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"
  done <"$list"
}

own_end() {
  local status=$? code left waited
  for code in "${own_exit_code[@]}"; do
    eval "$code" || true
  done
  # The processes started here are no longer the test's own once the check
  # starts: the tools it runs carry no mark.
  unset CONSOLE_TEST_RUN
  # What the test ended may take a moment to go.
  for waited in $(seq 1 100); do
    left=$(own_left)
    [ -z "$left" ] && break
    sleep 0.1
  done
  if [ -n "$left" ]; then
    echo "FAIL: left running by the test:"
    echo "$left"
    while read -r pid _; do kill -KILL "$pid" 2>/dev/null || true; done <<<"$left"
    if [ "$status" = 0 ] || [ "$status" = 77 ]; then status=1; fi
  fi
  rm -rf "$own_folder"
  exit "$status"
}
trap own_end EXIT
