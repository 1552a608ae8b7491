#pragma once
// What one call cost the thread that made it: its CPU time (time spent
// waiting for a processor does not count, so a loaded machine does not
// inflate it) and the page faults the thread took meanwhile. Linux only.

#include <sys/resource.h>
#include <time.h>

namespace tarn::scenarios {

struct CallCost {
  double cpuSeconds = 0.0;
  long pageFaults = 0;
};

inline long ThreadPageFaults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

inline double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

template <typename Call>
CallCost MeasureCall(Call&& call) {
  const long faults = ThreadPageFaults();
  const double begin = ThreadCpuSeconds();
  call();
  const double end = ThreadCpuSeconds();
  return {end - begin, ThreadPageFaults() - faults};
}

}  // namespace tarn::scenarios
