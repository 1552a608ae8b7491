// Renders a script of timed MIDI through the plug-in object, as a host
// would, and writes the output as a WAV file.
//
//   tarnwick_render --script phrase.txt --out out.wav [--rate 48000] [--block 64]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/base/FileIo.h"
#include "core/plugin/HeadlessHost.h"
#include "core/plugin/MidiScript.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: tarnwick_render --script FILE --out FILE.wav [--rate HZ] [--block FRAMES]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string scriptPath;
  std::string outPath;
  double rate = 48000.0;
  int block = 64;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return Usage();
    const char* value = argv[++i];
    if (arg == "--script") {
      scriptPath = value;
    } else if (arg == "--out") {
      outPath = value;
    } else if (arg == "--rate") {
      rate = std::atof(value);
    } else if (arg == "--block") {
      block = std::atoi(value);
    } else {
      return Usage();
    }
  }
  if (scriptPath.empty() || outPath.empty() || !(rate >= 8000.0 && rate <= 384000.0) || block < 1 || block > 8192) {
    return Usage();
  }

  std::vector<uint8_t> bytes;
  std::string error;
  if (!tarn::ReadFileBytes(scriptPath, bytes, error)) {
    std::fprintf(stderr, "tarnwick_render: %s\n", error.c_str());
    return 1;
  }
  tarn::MidiScript script;
  if (!tarn::ParseMidiScript(std::string(bytes.begin(), bytes.end()), rate, script, error)) {
    std::fprintf(stderr, "tarnwick_render: %s: %s\n", scriptPath.c_str(), error.c_str());
    return 1;
  }

  tarn::HeadlessHost host;
  if (!host.HasPlug()) {
    std::fprintf(stderr, "tarnwick_render: the plug-in could not be created\n");
    return 1;
  }
  host.Reset(rate, block);
  for (tarn::HostEvent& event : script.events) host.AddEvent(std::move(event));
  const tarn::StereoBuffer audio = host.Render(script.endFrame);

  double peak = 0.0;
  for (std::size_t i = 0; i < audio.Frames(); ++i) {
    peak = std::max({peak, std::abs(audio.left[i]), std::abs(audio.right[i])});
  }
  if (!tarn::WriteWavFile(outPath, audio, static_cast<int>(rate), error)) {
    std::fprintf(stderr, "tarnwick_render: %s\n", error.c_str());
    return 1;
  }
  std::printf("tarnwick_render: %zu frames at %.0f Hz (peak %.3f) -> %s\n", audio.Frames(), rate, peak,
              outPath.c_str());
  return 0;
}
