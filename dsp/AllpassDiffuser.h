#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "dsp/SchroederAllpass.h"

namespace tarn::dsp {

// The input diffuser of a reverb: Schroeder allpasses in series that smear
// a transient into a dense burst before it enters the tank. One diffusion
// amount (0..1) scales every section's own coefficient.
template <std::size_t Count, std::size_t Size>
class AllpassDiffuser {
 public:
  // Also limits section i's line to what the length needs (and clears it).
  void SetLength(std::size_t i, std::int64_t length) { mSections[i].SetLength(length); }
  std::int64_t Length(std::size_t i) const { return mSections[i].Length(); }

  void SetDiffusion(double amount, const std::array<double, Count>& scales) {
    for (std::size_t i = 0; i < Count; ++i) mSections[i].SetCoefficient(scales[i] * amount);
  }

  void Clear() {
    for (auto& section : mSections) section.Clear();
  }

  void Place(LinePlacer& placer) {
    for (auto& section : mSections) section.Place(placer);
  }

  // The longest cycle of a section's line.
  std::size_t Cycle() const {
    std::size_t longest = 0;
    for (const auto& section : mSections) longest = section.Cycle() > longest ? section.Cycle() : longest;
    return longest;
  }
  // Whether every section took only +0 in its last `count` writes.
  bool LastWritesZero(std::size_t count) const {
    for (const auto& section : mSections) {
      if (!section.LastWritesZero(count)) return false;
    }
    return true;
  }

  double Process(double x) {
    for (auto& section : mSections) x = section.Process(x);
    return x;
  }

  // Every section's line written all round since the last clear; stays
  // true until the next Clear.
  bool Full() const {
    for (const auto& section : mSections) {
      if (!section.Full()) return false;
    }
    return true;
  }
  // Process once Full: the same values without the reads' check.
  double ProcessFull(double x) {
    for (auto& section : mSections) x = section.ProcessFull(x);
    return x;
  }

 private:
  std::array<SchroederAllpass<Size>, Count> mSections;
};

}  // namespace tarn::dsp
