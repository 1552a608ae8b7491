#include "core/base/StackTouch.h"

namespace tarn {

[[gnu::noinline]] void TouchStack() {
  // Stores through a volatile pointer are made; one per kilobyte reaches
  // every page whatever the page size.
  unsigned char area[kAudioStackBytes];
  volatile unsigned char* const bytes = area;
  for (std::size_t i = 0; i < kAudioStackBytes; i += 1024) bytes[i] = 0;
}

}  // namespace tarn
