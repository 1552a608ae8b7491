#!/usr/bin/env bash
# Runs a command against a private Xvfb server. The server picks a free
# display number itself (-displayfd), so tests running in parallel never
# reach for the same one; it goes away with the command.
#   tools/with-xvfb.sh [-s "server arguments"] command [args...]
set -euo pipefail
server_args="-screen 0 1280x1024x24"
if [ "${1:-}" = "-s" ]; then
  server_args="$2"
  shift 2
fi
workdir=$(mktemp -d)
cleanup() {
  [ -n "${command_pid:-}" ] && kill "$command_pid" 2>/dev/null
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$workdir"
}
trap cleanup EXIT
# A test runner that gives up on the command (a timeout) ends it too.
trap 'exit 143' TERM INT
mkfifo "$workdir/displayfd"
# shellcheck disable=SC2086
# -noreset: a test that closes its last connection and opens another must
# find the same server, not one in the middle of resetting itself.
Xvfb -displayfd 3 -nolisten tcp -noreset $server_args 3>"$workdir/displayfd" 2>"$workdir/xvfb.log" &
xvfb_pid=$!
if ! read -r -t 30 display <"$workdir/displayfd"; then
  echo "with-xvfb: Xvfb did not start" >&2
  cat "$workdir/xvfb.log" >&2
  exit 1
fi
export DISPLAY=":$display"
# No session bus or accessibility bus here: settings stay in memory.
export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
unset WAYLAND_DISPLAY
"$@" &
command_pid=$!
status=0
wait "$command_pid" || status=$?
command_pid=
exit "$status"
