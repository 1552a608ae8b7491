#include "app/CommandLine.h"

namespace tarn::app {

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == "--screenshot") {
      // The last argument without a path: a normal run.
      if (i + 1 < arguments.size()) line.screenshotPath = arguments[++i];
    } else if (arguments[i] == "--no-io") {
      line.noIo = true;
    }
  }
  if (!line.screenshotPath.empty()) line.noIo = true;
  return line;
}

}  // namespace tarn::app
