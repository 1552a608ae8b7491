#pragma once
// For a fuzz target's own checks, run after every input or message: their
// loops and branches follow the state under test, not the input, and
// tracing their comparisons for coverage took a quarter of the receiver
// target's time. Kept out of line, or inlining would trace them again.
#define TARN_FUZZ_NOT_TRACED __attribute__((no_sanitize("coverage"), noinline))
