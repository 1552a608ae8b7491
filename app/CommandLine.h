#pragma once
// The standalone's command line: "--screenshot <path>" (a picture of the
// window, then quit; no audio or MIDI devices) and "--no-io" (no audio or
// MIDI devices). Other arguments are ignored.

#include <string>
#include <vector>

namespace tarn::app {

struct CommandLine {
  std::string screenshotPath;
  bool noIo = false;
};

CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

}  // namespace tarn::app
