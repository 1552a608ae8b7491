/*
 * Reads std::chrono::steady_clock and truncates its time since epoch to whole milliseconds.
 */
#include "core/base/SteadyClock.h"

#include <chrono>

namespace tarn {

int64_t SteadyNowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace tarn
