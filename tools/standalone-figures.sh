#!/usr/bin/env bash
# Two figures of the standalone program on this machine:
#  - the time from starting the program to its window showing the editor
#    page loaded (measured from outside, and as the program logs it);
#  - the CPU the idle program uses with the editor open while it plays
#    into a JACK dummy server, its web view's helper processes included,
#    as a percentage of one core.
# It needs a display and jackd; under Xvfb:
#   tools/with-xvfb.sh -s "-screen 0 1600x1200x24" tools/standalone-figures.sh build/app/tarnwick [seconds]
set -euo pipefail
program=$(realpath "${1:-build/app/tarnwick}")
seconds=${2:-20}

root=$(mktemp -d)
jack_name="tarnwick-figures-$$"
cleanup() {
  [ -n "${program_pid:-}" ] && kill -TERM "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null || true
  [ -n "${jack_pid:-}" ] && kill -TERM "$jack_pid" 2>/dev/null && wait "$jack_pid" 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT

jackd --no-realtime -n "$jack_name" -d dummy -r 48000 -p 256 >"$root/jackd.log" 2>&1 &
jack_pid=$!
jack_wait -w -s "$jack_name" -t 20 >/dev/null
export JACK_DEFAULT_SERVER="$jack_name"

mkdir -p "$root/config" "$root/data/Tarnwick" "$root/temp" "$root/docs" "$root/runtime"
chmod 700 "$root/runtime"
# The JACK driver is the third this build offers (ALSA, PulseAudio, JACK).
printf '[audio]\ndriver=2\nsr=48000\nbuffer=256\n[midi]\nindev=off\noutdev=off\n' >"$root/data/Tarnwick/settings.ini"
export XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" XDG_RUNTIME_DIR="$root/runtime"
export HOME="$root/docs" TEMP="$root/temp"
log="$root/temp/tarnwick.log"

started=$(date +%s%N)
"$program" >"$root/program.out" 2>&1 &
program_pid=$!
for _ in $(seq 6000); do
  grep -q "editor page loaded" "$log" 2>/dev/null && break
  sleep 0.01
done
loaded=$(date +%s%N)
if ! grep -q "editor page loaded" "$log" 2>/dev/null; then
  echo "the editor page did not load within a minute" >&2
  cat "$log" >&2 || true
  exit 1
fi
grep "Audio: stream running" "$log" | sed "s/^.*Audio: //" || echo "note: no audio stream runs" >&2
echo "start to page loaded (outside): $(((loaded - started) / 1000000)) ms"
echo "start to page loaded (program's log): $(grep -o 'editor page loaded [0-9]* ms' "$log" | grep -o '[0-9]*') ms"

# CPU ticks of the program and every process it started.
ticks() {
  local total=0 pid
  local -a pids=("$program_pid")
  local i=0
  while [ $i -lt ${#pids[@]} ]; do
    for child in $(cat /proc/"${pids[$i]}"/task/*/children 2>/dev/null); do pids+=("$child"); done
    i=$((i + 1))
  done
  for pid in "${pids[@]}"; do
    # utime and stime: fields 14 and 15, counted after the command name.
    local stat
    stat=$(cat /proc/"$pid"/stat 2>/dev/null) || continue
    set -- ${stat##*) }
    total=$((total + ${12} + ${13}))
  done
  echo "$total"
}
sleep 3  # the page's first work done
before=$(ticks)
sleep "$seconds"
after=$(ticks)
hz=$(getconf CLK_TCK)
ps -o pid=,pcpu=,comm= -p "$(cat /proc/"$program_pid"/task/*/children | tr ' ' '\n' | grep . | paste -sd, -),$program_pid" |
  sed 's/^/  process (pid, % CPU since its start, name): /' || true
echo "idle CPU with the editor open, over ${seconds} s: $(awk -v t=$((after - before)) -v hz="$hz" -v s="$seconds" \
  'BEGIN { printf "%.1f", 100 * t / hz / s }') % of one core"
