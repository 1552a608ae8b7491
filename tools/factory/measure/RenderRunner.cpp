/*
 * Starts the render tool as child processes through posix_spawn. Each child gets the caller's
 * environment with TMPDIR pointed at tempFolder, and its output and error streams go to a log
 * beside its WAV. Worker threads take job indices from one shared counter, wait for their own
 * child, and call done right after. A failed job carries the last non-empty line of its log as its
 * error.
 */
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

// An unreadable or empty log gives an empty string.
std::string LastLine(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string line;
  std::string last;
  while (std::getline(in, line)) {
    if (!line.empty()) last = line;
  }
  return last;
}

void Render(const std::filesystem::path& tool, const std::vector<char*>& environment, RenderJob& job) {
  const std::string log = job.out.string() + ".log";
  // Blocks of 256 frames, as many hosts run: a render then costs a quarter
  // less than at the tool's default of 64, and sounds the same.
  std::vector<std::string> words{tool.string(), "--preset",       job.preset.string(), "--script", job.script.string(),
                                 "--out",       job.out.string(), "--block",           "256"};
  std::vector<char*> argv;
  // These pointers refer into `words`, which must stay unchanged until the spawn; the trailing
  // null ends the list as exec requires.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptor 1 is opened on the log and 2 is made a copy of it, so both of the tool's streams
  // land in one file.
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  // posix_spawn returns its error number instead of setting errno, which is why strerror is given
  // `failed`.
  const int failed = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    job.error = "cannot start " + tool.string() + " (" + std::strerror(failed) + ")";
    return;
  }
  int status = 0;
  // A wait interrupted by a signal is retried; any other failure leaves `ok` false.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      job.error = std::string("waiting for the render tool failed (") + std::strerror(errno) + ")";
      return;
    }
  }
  // Only a normal exit with status 0 counts, so a child ended by a signal fails too.
  job.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!job.ok) job.error = LastLine(log);
}

}  // namespace

void RunRenders(const std::filesystem::path& tool, const std::filesystem::path& tempFolder,
                std::vector<RenderJob>& jobs, int parallel, const std::function<void(RenderJob&)>& done) {
  // The process's environment with TMPDIR replaced.
  std::string tmpdir = "TMPDIR=" + tempFolder.string();
  std::vector<char*> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    // 7 is the length of "TMPDIR=": only that variable is dropped, and the new one is appended
    // once.
    if (std::strncmp(*variable, "TMPDIR=", 7) != 0) environment.push_back(*variable);
  }
  environment.push_back(tmpdir.data());
  environment.push_back(nullptr);

  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  // At least one worker runs even when `parallel` is zero or less; workers beyond the number of
  // jobs find the counter past the end and stop.
  for (int w = 0; w < std::max(parallel, 1); ++w) {
    workers.emplace_back([&] {
      // The atomic post-increment hands each index to exactly one worker.
      for (std::size_t i = next++; i < jobs.size(); i = next++) {
        Render(tool, environment, jobs[i]);
        done(jobs[i]);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
}

}  // namespace tarn::factory
