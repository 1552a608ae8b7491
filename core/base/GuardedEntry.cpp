/*
 * Gives guarded entries one shared sink that passes each line to Log through "%s", so percent
 * signs stay literal.
 */
#include "core/base/GuardedEntry.h"

#include "core/base/Log.h"

namespace tarn {

const platform::LogSink& ProcessLogSink() {
  static const platform::LogSink sink = [](const std::string& line) { Log("%s", line.c_str()); };
  return sink;
}

}  // namespace tarn
