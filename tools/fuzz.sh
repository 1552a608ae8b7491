#!/usr/bin/env bash
# Builds the System Exclusive import fuzz target with libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer straight from the sources
# (no CMake) and runs it for a bounded time.
# Usage: tools/fuzz.sh [seconds]   (default 30)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-30}"
out=build/fuzz
mkdir -p "$out/obj" "$out/corpus"
rm -f "$out"/obj/*.o

flags=(-std=c++20 -O1 -g -fno-omit-frame-pointer -I.
       -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined)

# The import reaches only the patch layer and what it stands on.
sources=(patch/*.cpp core/base/*.cpp platform/*.cpp)
printf '%s\n' "${sources[@]}" | xargs -P 3 -I{} sh -c \
  'obj="$1/obj/$(echo "$2" | tr / _).o"; shift 2; clang++-14 "$@" -c "$0" -o "$obj"' {} "$out" {} "${flags[@]}"
clang++-14 "${flags[@]}" -fsanitize=fuzzer tests/fuzz/SysExImportFuzz.cpp "$out"/obj/*.o -lpthread \
  -o "$out/SysExImportFuzz"

# Seeds: a raw ".syx" stream and a small Standard MIDI File.
if [ -z "$(ls -A "$out/corpus")" ]; then
  printf '\xf0\x43\x10\x12\x00\x01\xf7\xf0\x43\x00\xf7' >"$out/corpus/raw.syx"
  printf 'MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xe0MTrk\x00\x00\x00\x14\x00\x90\x3c\x64\x00\xf0\x03\x43\x00\xf7\x83\x60\xf7\x02\x01\xf7\x00\xff\x2f\x00' \
    >"$out/corpus/one-track.mid"
fi

"$out/SysExImportFuzz" -max_total_time="$seconds" -max_len=12000 -print_final_stats=1 "$out/corpus"
