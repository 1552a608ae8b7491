// Preloaded into the standalone program by its tests (LD_PRELOAD): RtAudio's
// closes from a thread of its own come late.
#include "tests/support/LateRtAudioCloses.h"
