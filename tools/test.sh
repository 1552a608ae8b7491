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
# other much of the time. Every stage fails when it ran nothing.
source tools/test-stages.sh
# Whatever way the script ends, no build goes on without it.
trap stop_builds EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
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
# Line tables are all a report needs: fuller debug information cost about
# a quarter of this tree's compile time.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DTARN_SANITIZE=thread -DTARN_BUILD_BENCH=OFF >/dev/null
cmake --build build-tsan -j"$jobs" >/dev/null
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
  -DTARN_SANITIZE=address,undefined -DTARN_BUILD_BENCH=OFF >/dev/null
start_build asan build-asan -j"$jobs" --target outside_input_tests
echo "ThreadSanitizer: every test program"
TSAN_OPTIONS="halt_on_error=1:suppressions=$PWD/tools/tsan-suppressions.txt" \
  run_ctest --test-dir build-tsan --output-on-failure -j"$jobs" --timeout 900 --output-junit "$PWD/build-logs/tsan.junit.xml" \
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
# Each program in as many shards as there are processors, side by side.
ASAN_OPTIONS="detect_leaks=1:allow_user_segv_handler=1" \
UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
LSAN_OPTIONS="suppressions=$PWD/tools/lsan-suppressions.txt:print_suppressions=0" \
  run_sharded AddressSanitizer build-asan/outside-input-tests.txt "$jobs" build-asan/asan-logs
echo "Elapsed: $SECONDS s"

# Fuzz the readers of outside bytes (System Exclusive files, the host state
# chunk, received System Exclusive) for a bounded time each.
mkdir -p build/fuzz
for target in SysExImportFuzz StateChunkFuzz SysExReceiverFuzz; do
  echo "Fuzzing: $target"
  ./tools/fuzz.sh "$target" "${TARN_FUZZ_SECONDS:-20}" >"build/fuzz/$target.log" 2>&1 || { tail -n 60 "build/fuzz/$target.log"; exit 1; }
  check_fuzz_log "build/fuzz/$target.log"
done
echo "Elapsed: $SECONDS s"

finish_build release
run_ctest --test-dir build --output-on-failure -j"$jobs" --timeout 300 --output-junit "$PWD/build-logs/release.junit.xml"
echo "Elapsed: $SECONDS s (every stage)"
