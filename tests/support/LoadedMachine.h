#pragma once
// How long a test waits on a loaded machine (the test command passes beside
// two busy loops per core). A figure such as "heard again within 2 s" is the
// machine's as much as the program's: a loaded server runs a new client
// seconds late, and a fast machine passes a slow program. So a test waits
// for what comes at once on an idle machine up to kGiveUp, which tells a
// working program from one where it never comes or takes for ever; and
// where the program itself enforces a bound (a quit's deadline, a reply
// window), the test allows that bound plus kLoadMargin. The figures
// themselves are printed, and gathered on a quiet machine by
// tools/jack-figures.sh.
#include <chrono>

namespace tarn::test {

inline constexpr std::chrono::seconds kGiveUp{30};
inline constexpr std::chrono::seconds kLoadMargin{10};

}  // namespace tarn::test
