#pragma once

#include <atomic>

// Some vector loops have a second form compiled for AVX: the same operations
// in the same order, so the same result bit for bit, in fewer instructions
// (three-operand forms, lane inserts and extracts). An object picks its
// form once, when it is made: the AVX one where the processor has AVX and
// the forms are allowed. Tests turn them off to run the plain forms on a
// machine that has AVX; nothing else touches it.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TARN_AVX_FORMS 1
// The AVX form of a function (on its declaration and its definition).
#define TARN_AVX_FORM __attribute__((target("avx")))
// The same for a form that needs AVX2 (256-bit integer lanes, gathers).
#define TARN_AVX2_FORM __attribute__((target("avx2")))
#endif
// A body written once for both forms (and the lambdas in it): always
// inlined, so that each form compiles its own copy for its instruction set.
#define TARN_IN_EACH_FORM __attribute__((always_inline))

namespace tarn {

inline std::atomic<bool>& AvxFormsAllowedFlag() {
  static std::atomic<bool> allowed{true};
  return allowed;
}
inline void SetAvxFormsAllowed(bool allowed) { AvxFormsAllowedFlag().store(allowed, std::memory_order_relaxed); }

inline bool UseAvxForms() {
#if defined(TARN_AVX_FORMS)
  return AvxFormsAllowedFlag().load(std::memory_order_relaxed) && __builtin_cpu_supports("avx");
#else
  return false;
#endif
}

inline bool UseAvx2Forms() {
#if defined(TARN_AVX_FORMS)
  return UseAvxForms() && __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

}  // namespace tarn
