#!/usr/bin/env bash
# Builds a fuzz target with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer straight from the sources (no CMake) and runs it
# for a bounded time.
# Usage: tools/fuzz.sh [target] [seconds] [processes]
#   (default SysExImportFuzz, 30 s, one process)
#   targets: SysExImportFuzz, StateChunkFuzz, SysExReceiverFuzz
#   tools/fuzz.sh 60 runs SysExImportFuzz for 60 seconds.
#   tools/fuzz.sh StateChunkFuzz 600 8 runs eight fuzzing processes for ten
#   minutes on one shared corpus: a long run reaches millions of inputs.
set -euo pipefail
cd "$(dirname "$0")/.."

target=SysExImportFuzz
if [ $# -gt 0 ] && ! [[ "$1" =~ ^[0-9]+$ ]]; then
  target="$1"
  shift
fi
seconds="${1:-30}"
processes="${2:-1}"
case "$target" in
  SysExImportFuzz) corpus=build/fuzz/corpus; max_len=12000; len_control=100 ;;
  # A chunk holds 2,528 bytes of doubles and a memory bulk 2,450 or 4,104
  # bytes: these two take long inputs from the start.
  StateChunkFuzz) corpus=build/fuzz/corpus-StateChunk; max_len=16384; len_control=0 ;;
  SysExReceiverFuzz) corpus=build/fuzz/corpus-SysExReceiver; max_len=8400; len_control=0 ;;
  *) echo "unknown fuzz target: $target" >&2; exit 2 ;;
esac

out=build/fuzz
mkdir -p "$out/obj" "$corpus"

coverage_ignore=tools/fuzz-coverage-ignore.txt
flags=(-std=c++20 -O1 -g -fno-omit-frame-pointer -I.
       -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
       -fsanitize-coverage-ignorelist="$coverage_ignore")

# The targets reach only the patch layer and what it stands on. An object is
# rebuilt when its source is newer, and all of them when a header changed, so
# several targets in a row compile the sources once; so does a change to the
# list of functions not traced for coverage.
# Of the platform layer only the crash handler, which core/base installs: the
# MIDI and window services pull in system libraries a fuzz target never needs.
sources=(patch/*.cpp core/base/*.cpp platform/CrashHandlerLinux.cpp)
objects=()
for src in "${sources[@]}"; do objects+=("$out/obj/$(echo "$src" | tr / _).o"); done
if [ ! -f "$out/obj/.stamp" ] || [ "$coverage_ignore" -nt "$out/obj/.stamp" ] ||
   [ -n "$(find patch core/base platform framework -name '*.h' -newer "$out/obj/.stamp" | head -n 1)" ]; then
  rm -f "$out"/obj/*.o
fi
printf '%s\n' "${sources[@]}" | xargs -P "$(nproc)" -I{} sh -c \
  'obj="$1/obj/$(echo "$2" | tr / _).o"; shift 2; [ "$obj" -nt "$0" ] || clang++-14 "$@" -c "$0" -o "$obj"' {} "$out" {} "${flags[@]}"
touch "$out/obj/.stamp"
clang++-14 "${flags[@]}" -fsanitize=fuzzer "tests/fuzz/$target.cpp" "${objects[@]}" -lpthread -o "$out/$target"

# Seeds, written once.
if [ -z "$(ls -A "$corpus")" ]; then
  case "$target" in
    SysExImportFuzz)
      # A raw ".syx" stream and a small Standard MIDI File.
      printf '\xf0\x43\x10\x12\x00\x01\xf7\xf0\x43\x00\xf7' >"$corpus/raw.syx"
      printf 'MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xe0MTrk\x00\x00\x00\x14\x00\x90\x3c\x64\x00\xf0\x03\x43\x00\xf7\x83\x60\xf7\x02\x01\xf7\x00\xff\x2f\x00' \
        >"$corpus/one-track.mid"
      ;;
    StateChunkFuzz)
      # 316 doubles of 0, then the bank state, two port names and an extension.
      head -c 2528 /dev/zero >"$corpus/doubles.bin"
      { head -c 2528 /dev/zero
        printf '\x02\x00\x00\x00{}\x02\x00\x00\x00IN\x03\x00\x00\x00OUT'
        ext='{"ccMap":{"polyphony":3},"params":{"output.stage":0.0,"polyphony":1.0},"programReceive":[3,1,1,0],"selectedSingleVoiceNumber":4,"v":2}'
        printf "$(printf '\\x%02x\\x00\\x00\\x00' "${#ext}")%s" "$ext"
      } >"$corpus/complete.bin"
      ;;
    SysExReceiverFuzz)
      # Scene byte, then short messages (F0 43 added in front), then a PCED
      # bulk and a system setup bulk whose checksums the scene has mended.
      printf '\x02\x10\x12\x34\x05\xf7\x10\x10\x2c\x32\xf7\x10\x10\x7c\x04\x02\xf7\x10\x10\x7f\x05\x01\x00\xf7\x10\x10\x7d\x00\x3c\x00\xf7\x10\x10\x7b\x01\x03\xf7' \
        >"$corpus/short.bin"
      { printf '\x4a\x00\x7e\x00\x78LM  8976PE'
        printf '\x08\x00\x00\x00\x00\x7f\x07\x18\x63\x03\x01\x00'
        for _ in 1 2 3 4 5 6 7; do printf '\x00\x00\x00\x01\x00\x7f\x07\x18\x63\x03\x03\x00'; done
        printf '\x00\x00\x00\x00SEED PERF \x00\xf7'
        printf '\x00\x7e\x00\x25LM  8976S0\x40\x02\x00\x01\x00\x00\x00\x01\x00'
        head -c 18 /dev/zero
        printf '\x00\xf7'
      } >"$corpus/bulks.bin"
      ;;
  esac
fi

# A small quarantine still catches a use after free within an input; the
# default 256 MB makes every allocation fresh memory, so page faults took
# more time than the code under test.
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=16}"
parallel=()
if [ "$processes" -gt 1 ]; then parallel=(-fork="$processes"); fi
"$out/$target" "${parallel[@]}" -max_total_time="$seconds" -max_len="$max_len" -len_control="$len_control" \
  -print_final_stats=1 "$corpus"
