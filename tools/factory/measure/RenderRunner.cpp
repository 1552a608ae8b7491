#include "tools/factory/measure/RenderRunner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <thread>

extern char** environ;

namespace tarn::factory {

namespace {

std::string LastLine(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string line;
  std::string last;
  while (std::getline(in, line)) {
    if (!line.empty()) last = line;
  }
  return last;
}

void Render(const std::filesystem::path& tool, RenderJob& job) {
  const std::string log = job.out.string() + ".log";
  std::vector<std::string> words{tool.string(),       "--preset", job.preset.string(), "--script",
                                 job.script.string(), "--out",    job.out.string()};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    job.error = "cannot start " + tool.string() + " (" + std::strerror(failed) + ")";
    return;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      job.error = std::string("waiting for the render tool failed (") + std::strerror(errno) + ")";
      return;
    }
  }
  job.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!job.ok) job.error = LastLine(log);
}

}  // namespace

void RunRenders(const std::filesystem::path& tool, std::vector<RenderJob>& jobs, int parallel,
                const std::function<void(RenderJob&)>& done) {
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < std::max(parallel, 1); ++w) {
    workers.emplace_back([&] {
      for (std::size_t i = next++; i < jobs.size(); i = next++) {
        Render(tool, jobs[i]);
        done(jobs[i]);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
}

}  // namespace tarn::factory
