#!/usr/bin/env bash
# Sets up, builds everything (the standalone program and the plug-in
# bundles) and starts the standalone program. Without a display it says so
# and renders a short phrase of the default voice to a WAV file instead.
set -euo pipefail
cd "$(dirname "$0")/.."
./tools/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target tarnwick tarnwick_render tarn_vst3
if [ -z "${DISPLAY:-}" ]; then
  echo "run.sh: no display (DISPLAY is not set), so the standalone program cannot open its window;" >&2
  echo "run.sh: rendering the demo phrase to build/demo-phrase.wav instead." >&2
  ./build/tools/tarnwick_render --script tools/demo-phrase.txt --out build/demo-phrase.wav
  exit 0
fi
exec ./build/app/tarnwick "$@"
