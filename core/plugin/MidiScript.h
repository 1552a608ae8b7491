#pragma once
// A small text script of timed events for the headless host, one event a
// line ("#" starts a comment):
//
//   <time> on <note> <velocity> [channel]
//   <time> off <note> [channel]
//   <time> cc <controller> <value> [channel]
//   <time> bend <value -8192..8191> [channel]
//   <time> pressure <value> [channel]
//   <time> param <index> <real value>
//   <time> sysex <hex bytes, e.g. F0 43 10 ... F7>
//   <time> end
//
// Times are decimal seconds ("1.5") or frames ("72000f"); channels are 1..16
// (1 when left out). "end" sets the length of the render; without it the
// render ends one second after the last event, and a script with neither
// events nor "end" is refused. A leading byte-order mark is skipped. Times are at most
// kMaxScriptSeconds or kMaxScriptFrame frames, so that no sum of times can
// overflow; a word is a number only when all of it is.

#include <cstdint>
#include <string>
#include <vector>

#include "core/plugin/HeadlessHost.h"

namespace tarn {

inline constexpr double kMaxScriptSeconds = 86400.0;
inline constexpr int64_t kMaxScriptFrame = int64_t{1} << 40;

struct MidiScript {
  std::vector<HostEvent> events;
  int64_t endFrame = 0;
};

// Parses the script for the given sample rate; false with "line N: ..." in
// error on the first bad line.
bool ParseMidiScript(const std::string& text, double sampleRate, MidiScript& script, std::string& error);

}  // namespace tarn
