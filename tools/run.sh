#!/usr/bin/env bash
# Sets up, builds and runs the program's main job: until the standalone
# program exists, the headless host renders a short phrase of the default
# voice to a WAV file. Builds the VST3 plug-in build/Tarnwick.vst3 as well.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target tarnwick_render tarn_vst3
./build/tools/tarnwick_render --script tools/demo-phrase.txt --out build/demo-phrase.wav
