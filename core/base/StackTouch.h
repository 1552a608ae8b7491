#pragma once

#include <cstddef>

namespace tarn {

// The stack a render call may use at most, with room to spare (the deepest
// path measured, a reverb's block, takes under 8 KiB).
inline constexpr std::size_t kAudioStackBytes = 32 * 1024;

// Writes kAudioStackBytes of the calling thread's stack below the caller's
// frame. Called by the first render after a host reset (which may take
// page faults), it makes the pages that any later render call reaches
// present, so that a path deeper than the ones before (the first reverb
// chosen, say) takes no page fault on a thread whose stack was still
// shallow.
void TouchStack();

}  // namespace tarn
