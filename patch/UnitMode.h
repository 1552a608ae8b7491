#pragma once

namespace tarn {

// The mode a TX81Z was last seen in.
enum class UnitMode : int { kUnknown = 0, kSingle = 1, kPerformance = 2 };

}  // namespace tarn
