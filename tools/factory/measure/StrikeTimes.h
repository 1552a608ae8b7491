#pragma once
// When a Performance's two-hand phrases are struck. Its LFOs, its pan and
// the LFOs of its effect chain run freely from the moment it is loaded, so
// a phrase peaks higher or lower by where in their cycles it lands: it is
// struck at several moments spread over the slowest of them.

#include <nlohmann/json.hpp>
#include <vector>

#include "patch/Performance.h"

namespace tarn::factory {

// Every phrase is struck at this many moments, full hands strummed at
// full velocity at kStrumStrikeTimes (Scripts.h).
inline constexpr int kStrikeTimes = 10;
inline constexpr int kStrumStrikeTimes = 24;
// A Performance where nothing moves is still struck over this much (the
// engine steps its LFOs, echoes and glides on ticks of about 10 ms).
inline constexpr double kMinStrikeSpan = 0.5;
// A slower modulation (an LFO at speed 0 takes minutes) is sampled over the
// first this many seconds only: each strike renders its wait.
inline constexpr double kMaxStrikeSpan = 8.0;

// The period in seconds of the slowest modulation a phrase hears: a part's
// LFO that reaches its pitch or level (or moves the pan effect), or an LFO
// of a chorus, phaser, flanger or reverb in its effect chain (effects as
// in the file: "fx1.type", "fx1.p0", ...). 0 when nothing moves.
double SlowestModulationSeconds(const Performance& performance, const nlohmann::json& effects);

// The period the strikes are spread over: the slowest modulation's, within
// kMinStrikeSpan..kMaxStrikeSpan.
double StrikeSpan(double slowestSeconds);
// kStrumStrikeTimes delays after the usual onset, the first 0, spread over
// the span; its first kStrikeTimes are spread over it too.
std::vector<double> StrikeDelays(double span);

}  // namespace tarn::factory
