#pragma once
// What MIDI learn can bind a controller to: a parameter 0..159, the
// previous or next preset, or a Performance part's pan, volume, mute or
// solo (slot part x 4 + field).

#include <array>

namespace tarn::midi_learn {

inline constexpr int kParamTargets = 160;
inline constexpr int kPreviousPreset = 10000;
inline constexpr int kNextPreset = 10001;
inline constexpr int kFirstPartField = 20000;
inline constexpr int kPartFieldSlots = 32;
inline constexpr int kMaxLearnedController = 119;  // 120..127 are channel mode messages

constexpr bool IsParamTarget(int target) { return target >= 0 && target < kParamTargets; }
constexpr bool IsPresetNavTarget(int target) { return target == kPreviousPreset || target == kNextPreset; }
constexpr bool IsPartFieldTarget(int target) {
  return target >= kFirstPartField && target < kFirstPartField + kPartFieldSlots;
}
constexpr bool IsValidTarget(int target) {
  return IsParamTarget(target) || IsPresetNavTarget(target) || IsPartFieldTarget(target);
}
constexpr bool IsLearnableController(int controller) { return controller >= 0 && controller <= kMaxLearnedController; }

// Every controller learned, as the UI side sees it: -1 none.
struct LearnedControllers {
  std::array<int, kParamTargets> params{};
  std::array<int, 2> presetNav{-1, -1};  // 0 previous, 1 next
  std::array<int, kPartFieldSlots> partFields{};

  LearnedControllers() {
    params.fill(-1);
    partFields.fill(-1);
  }
};

}  // namespace tarn::midi_learn
