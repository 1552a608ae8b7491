#!/usr/bin/env bash
# Sets up, builds and runs every test: first every test program of ours
# under ThreadSanitizer; the tests that read outside
# input under AddressSanitizer; short fuzz runs; then the Release build with
# every test.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/setup.sh
jobs=$(nproc)

# The AddressSanitizer and Release trees are built at the lowest priority
# beside the tests before them, which wait on servers, windows and each
# other much of the time. A build's output goes to its log, shown when it
# fails; its exit status to a file (the shard runner below reaps any job).
start_build() {  # name, cmake --build arguments...
  local name=$1
  shift
  (
    rc=0
    nice -n 19 cmake --build "$@" >"build-logs/$name.log" 2>&1 || rc=$?
    echo "$rc" >"build-logs/$name.rc"
  ) &
}
finish_build() {  # name
  while [[ ! -f "build-logs/$1.rc" ]]; do wait -n 2>/dev/null || sleep 1; done
  if [[ "$(cat "build-logs/$1.rc")" != 0 ]]; then
    tail -n 80 "build-logs/$1.log"
    echo "The $1 build failed"
    exit 1
  fi
}
# Whatever way the script ends, no build goes on without it.
trap 'wait' EXIT
rm -rf build-logs && mkdir -p build-logs

# Every test program of ours under ThreadSanitizer: the two-thread tests,
# the stress of many plug-in instances in one host, the JACK and MIDI
# drivers' threads, the standalone program and the editors' web views.
# Races inside the libraries we do not build with it are named in the
# suppressions; the page's node tests and the factory measurement (plain
# single-threaded renders) run in the Release build only, and so do two
# tests of the JACK MIDI output: its many closes (what it catches is a queue
# freed under its client, counted, not raced; the sanitizer's slowness makes
# JACK's library hang in its own lock at a close in about half of its runs)
# and its allocation count over a burst on 64-frame periods (the sanitizer's
# output misses so many periods that JACK drops most of the burst: 602 of
# 1,505 events over five sends, the end mark never).
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARN_SANITIZE=thread -DTARN_BUILD_BENCH=OFF >/dev/null
cmake --build build-tsan -j"$jobs" >/dev/null
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
  -DTARN_SANITIZE=address,undefined -DTARN_BUILD_BENCH=OFF >/dev/null
start_build asan build-asan -j"$jobs" --target outside_input_tests
echo "ThreadSanitizer: every test program"
TSAN_OPTIONS="halt_on_error=1:suppressions=$PWD/tools/tsan-suppressions.txt" \
  ctest --test-dir build-tsan --output-on-failure -j"$jobs" --timeout 900 \
    -E '^(page_logic|page_typecheck|page_browser_.*|tools/factory_presets|MidiOutputClosesJack\..*|MidiOutputJack\.ItsPeriodsAllocateNothingWhileItPlays)$'
echo "Elapsed: $SECONDS s"

# The programs whose tests feed outside input (files, state chunks, System
# Exclusive, page messages, tool arguments) run again under AddressSanitizer
# and UndefinedBehaviorSanitizer. The sound engine's own tests are left out:
# built with the sanitizers they double the build on a small machine and take
# no outside input. The crash handler's tests need ASan to leave SIGSEGV to
# our handler.
finish_build asan
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
start_build release build -j"$jobs"
mapfile -t asan_tests < build-asan/outside-input-tests.txt
# Each program is split into as many shards as there are processors, and
# the shards run side by side (one after another they took a quarter of an
# hour); a program's tests still share their process within a shard.
asan_logs=build-asan/asan-logs
rm -rf "$asan_logs" && mkdir -p "$asan_logs"
shard_pids=()
for t in "${asan_tests[@]}"; do
  for ((shard = 0; shard < jobs; shard++)); do
    while (($(jobs -rp | wc -l) >= jobs)); do wait -n || true; done
    log="$asan_logs/$(basename "$t").$shard"
    (
      rc=0
      ASAN_OPTIONS="detect_leaks=1:allow_user_segv_handler=1" \
      UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
      LSAN_OPTIONS="suppressions=$PWD/tools/lsan-suppressions.txt:print_suppressions=0" \
      GTEST_TOTAL_SHARDS=$jobs GTEST_SHARD_INDEX=$shard \
        "$t" --gtest_brief=1 >"$log.log" 2>&1 || rc=$?
      echo "$rc" >"$log.rc"
    ) &
    shard_pids+=($!)
  done
done
# The shards only: the Release build goes on beside what follows.
wait "${shard_pids[@]}" 2>/dev/null || true
asan_failed=0
for t in "${asan_tests[@]}"; do
  name=$(basename "$t")
  passed=$(cat "$asan_logs/$name".*.log | sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\./\1/p' | awk '{n += $1} END {print n + 0}')
  echo "AddressSanitizer: $name: $passed tests passed"
  for rc in "$asan_logs/$name".*.rc; do
    if [[ "$(cat "$rc")" != 0 ]]; then
      asan_failed=1
      echo "AddressSanitizer: $name failed (exit $(cat "$rc")), ${rc%.rc}.log:"
      grep -v "^tarnwick-editor-helper: Failed to start GTK" "${rc%.rc}.log" | tail -n 80
    fi
  done
done
((asan_failed == 0)) || exit 1
echo "Elapsed: $SECONDS s"

# Fuzz the readers of outside bytes (System Exclusive files, the host state
# chunk, received System Exclusive) for a bounded time each.
mkdir -p build/fuzz
for target in SysExImportFuzz StateChunkFuzz SysExReceiverFuzz; do
  echo "Fuzzing: $target"
  ./tools/fuzz.sh "$target" "${TARN_FUZZ_SECONDS:-20}" >"build/fuzz/$target.log" 2>&1 || { tail -n 60 "build/fuzz/$target.log"; exit 1; }
  grep -E "^(Done|stat::number_of_executed_units)" "build/fuzz/$target.log" || true
done
echo "Elapsed: $SECONDS s"

finish_build release
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 300
echo "Elapsed: $SECONDS s (every stage)"
