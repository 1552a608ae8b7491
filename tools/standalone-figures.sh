#!/usr/bin/env bash
# Two figures of the standalone program on this machine:
#  - the time from starting the program to its window showing the editor
#    page loaded (measured from outside, and as the program logs it), and
#    to the editor drawn with the plug-in's state, at the first start in an
#    empty home folder and at the second;
#  - the CPU the idle program uses with the editor open while it plays
#    into a JACK dummy server, its web view's helper processes included,
#    as a percentage of one core, per process and in all.
# It needs a display and jackd; under Xvfb:
#   tools/with-xvfb.sh -s "-screen 0 1600x1200x24" tools/standalone-figures.sh build/app/tarnwick [seconds]
set -euo pipefail
program=$(realpath "${1:-build/app/tarnwick}")
seconds=${2:-20}
# TARN_FIGURES_LOG=file keeps the program's log (with its time stamps) there.
kept_log=${TARN_FIGURES_LOG:-}

root=$(mktemp -d)
jack_name="tarnwick-figures-$$"
cleanup() {
  [ -n "${program_pid:-}" ] && kill -TERM "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null || true
  [ -n "$kept_log" ] && cp "$root/temp/tarnwick.log" "$kept_log" 2>/dev/null || true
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

# Starts the program and waits until it has drawn the editor; prints how
# long that took under the heading given.
start_program() {
  rm -f "$log"
  local started loaded drawn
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
  # The page has drawn the plug-in's state when the program logs its first
  # full render.
  for _ in $(seq 6000); do
    grep -q "editor drawn" "$log" 2>/dev/null && break
    sleep 0.01
  done
  drawn=$(date +%s%N)
  echo "$1:"
  grep "Audio: stream running" "$log" | sed "s/^.*Audio: /  /" || echo "note: no audio stream runs" >&2
  echo "  start to page loaded (outside): $(((loaded - started) / 1000000)) ms"
  echo "  start to page loaded (program's log): $(grep -o 'editor page loaded [0-9]* ms' "$log" | grep -o '[0-9]*') ms"
  if grep -q "editor drawn" "$log"; then
    echo "  start to the editor drawn with the plug-in's state (outside): $(((drawn - started) / 1000000)) ms"
    echo "  start to the editor drawn (program's log): $(grep -o 'editor drawn [0-9]* ms' "$log" | grep -o '[0-9]*') ms"
  fi
}

# The first start copies the factory presets into the empty library; later
# starts find them there.
start_program "first start (empty home folder)"
kill -TERM "$program_pid" && wait "$program_pid" || true
start_program "second start"

# The program and every process it started (its web view's), as
# "pid name utime+stime" lines, children after their parents.
process_ticks() {
  local -a pids=("$program_pid")
  local i=0 child pid stat
  while [ $i -lt ${#pids[@]} ]; do
    for child in $(cat /proc/"${pids[$i]}"/task/*/children 2>/dev/null); do pids+=("$child"); done
    i=$((i + 1))
  done
  for pid in "${pids[@]}"; do
    stat=$(cat /proc/"$pid"/stat 2>/dev/null) || continue
    local name=${stat#*(}
    name=${name%%)*}
    # utime and stime: fields 14 and 15, counted after the command name.
    set -- ${stat##*) }
    echo "$pid ${name// /_} $((${12} + ${13}))"
  done
}
# The program's own threads the same way, with the times each was woken
# ("tid name ticks wake-ups"): a figure that does not depend on the load.
thread_ticks() {
  local task stat name wakeups
  for task in /proc/"$program_pid"/task/*; do
    stat=$(cat "$task"/stat 2>/dev/null) || continue
    wakeups=$(awk '/^(non)?voluntary_ctxt_switches/ { n += $2 } END { print n + 0 }' "$task"/status 2>/dev/null) || continue
    name=${stat#*(}
    name=${name%%)*}
    set -- ${stat##*) }
    echo "${task##*/} ${name// /_} $((${12} + ${13})) $wakeups"
  done
}
sleep 3  # the page's first work done
process_ticks >"$root/before"
thread_ticks >"$root/threads-before"
sleep "$seconds"
process_ticks >"$root/after"
thread_ticks >"$root/threads-after"
hz=$(getconf CLK_TCK)
# Per process over the window (a process that started meanwhile counts from
# zero), then the sum, as percentages of one core.
awk -v hz="$hz" -v s="$seconds" '
  NR == FNR { before[$1] = $3; next }
  { used = $3 - before[$1]; total += used
    printf "  %s (pid %s): %.1f %% of one core\n", $2, $1, 100 * used / hz / s }
  END { printf "idle CPU with the editor open, over %d s: %.1f %% of one core\n", s, 100 * total / hz / s }
' "$root/before" "$root/after"
echo "  the program's threads above 0.5 % of one core or woken more than 10 times a second:"
awk -v hz="$hz" -v s="$seconds" -v main="$program_pid" '
  NR == FNR { before[$1] = $3; woken[$1] = $4; next }
  { share = 100 * ($3 - before[$1]) / hz / s
    rate = ($4 - woken[$1]) / s
    if (share > 0.5 || rate > 10) {
      printf "    %s (tid %s%s): %.1f %%, woken %.0f times a second\n", $2, $1, $1 == main ? ", the UI thread" : "", share, rate
    }
  }
' "$root/threads-before" "$root/threads-after"
