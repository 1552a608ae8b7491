#pragma once
// The monotonic millisecond clock on which every deadline, debounce and
// pacing interval is measured. Only differences between readings mean anything.

#include <cstdint>

namespace tarn {

int64_t SteadyNowMs();

}  // namespace tarn
