#pragma once
// A Performance edit record as the editor or the hardware link would queue
// it. The generation stays 0 (never valid) unless a test names the published
// Performance the edit was made for.

#include <cstdint>

#include "patch/PerformanceEdit.h"

namespace tarn::test {

// kind as a number, for tables that also hold kinds outside the enumeration.
inline PerformanceEdit Edit(int32_t kind, int part, int index, int value, uint64_t generation = 0) {
  PerformanceEdit edit;
  edit.generation = generation;
  edit.kind = kind;
  edit.part = part;
  edit.index = index;
  edit.value = value;
  return edit;
}

inline PerformanceEdit Edit(PerformanceEditKind kind, int part, int index, int value, uint64_t generation = 0) {
  return Edit(static_cast<int32_t>(kind), part, index, value, generation);
}

}  // namespace tarn::test
