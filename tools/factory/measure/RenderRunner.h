#pragma once
// Runs the render tool, many renders side by side: each job is one process
// of the tool with its own arguments, its messages kept in a file beside
// its output. A job's output is handed on as soon as it is written, on the
// thread that waited for it, so that reading it overlaps the other renders.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tarn::factory {

struct RenderJob {
  std::filesystem::path preset;  // a voice or Performance file
  std::filesystem::path script;
  std::filesystem::path out;  // the WAV file; its messages go to out + ".log"
  int owner = 0;              // the caller's own index
  bool ok = false;
  std::string error;  // the tool's last message when it failed
};

// Runs every job with at most `parallel` processes at a time, each with its
// temporary folder (TMPDIR) in tempFolder, and calls done for each (from
// several threads at once, never twice for one job).
void RunRenders(const std::filesystem::path& tool, const std::filesystem::path& tempFolder,
                std::vector<RenderJob>& jobs, int parallel, const std::function<void(RenderJob&)>& done);

}  // namespace tarn::factory
