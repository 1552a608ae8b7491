#pragma once
// The bulk message for one table of the Performance that the UI side holds:
// the octave or full-keyboard micro-tuning, the effect block (which carries
// the chord keys) or the program-change table.

#include <string_view>

#include "patch/Performance.h"
#include "patch/Tx81zMessages.h"

namespace tarn {

// kindName is a table kind's name: "octave", "full", "chord" or "program".
// pending is the UI side's copy of the active Performance, or null when the
// UI side is not in Performance mode. Returns an empty vector when there is
// nothing to send: no Performance, a micro-tuning table that is not valid, or
// any other kind name. Callers hold the lock that guards pending.
SysExBytes BuildTableSysEx(std::string_view kindName, int channel, const Performance* pending);

}  // namespace tarn
