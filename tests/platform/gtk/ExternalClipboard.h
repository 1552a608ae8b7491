#pragma once
// The X clipboard as another program sees it: xclip reads it and offers
// text on it, so that a test sees what a paste into any other application
// would get. The clipboard's owner may be the test's own process, so the
// caller's loop keeps running (pump) while xclip waits for an answer.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace tarn::test {

class ExternalClipboard {
 public:
  ExternalClipboard() = default;
  ~ExternalClipboard() { StopOffer(); }
  ExternalClipboard(const ExternalClipboard&) = delete;
  ExternalClipboard& operator=(const ExternalClipboard&) = delete;

  // The clipboard's text; nothing when it holds none or no answer came
  // within timeoutMs.
  template <typename Pump>
  static std::optional<std::string> Read(Pump pump, int timeoutMs = 30000) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    const pid_t pid = Spawn({"xclip", "-o", "-selection", "clipboard"}, -1, out[1]);
    ::close(out[1]);
    if (pid <= 0) {
      ::close(out[0]);
      return std::nullopt;
    }
    ::fcntl(out[0], F_SETFL, O_NONBLOCK);
    std::string text;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    bool exited = false;
    while (!exited && std::chrono::steady_clock::now() < end) {
      pump();
      Drain(out[0], text);
      exited = ::waitpid(pid, &status, WNOHANG) == pid;
    }
    if (!exited) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ::close(out[0]);
      return std::nullopt;
    }
    ::fcntl(out[0], F_SETFL, 0);
    Drain(out[0], text);
    ::close(out[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
  }

  // Takes the clipboard with text, as another application copying would,
  // and keeps serving it until another owner takes it or StopOffer.
  bool Offer(const std::string& text) {
    StopOffer();
    int in[2];
    if (::pipe2(in, O_CLOEXEC) != 0) return false;
    // -quiet keeps xclip in the foreground, so that its id stays ours.
    mOffer = Spawn({"xclip", "-quiet", "-i", "-selection", "clipboard"}, in[0], -1);
    ::close(in[0]);
    bool written = mOffer > 0;
    for (std::size_t done = 0; written && done < text.size();) {
      const ssize_t n = ::write(in[1], text.data() + done, text.size() - done);
      written = n > 0;
      if (written) done += static_cast<std::size_t>(n);
    }
    ::close(in[1]);
    return written;
  }

  void StopOffer() {
    if (mOffer <= 0) return;
    ::kill(mOffer, SIGTERM);
    ::waitpid(mOffer, nullptr, 0);
    mOffer = -1;
  }

 private:
  // Starts program with stdin and stdout as given (-1: /dev/null) and
  // stderr on /dev/null.
  static pid_t Spawn(std::vector<std::string> args, int in, int out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in >= 0) {
      posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
    } else {
      posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    if (out >= 0) {
      posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    } else {
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  static void Drain(int fd, std::string& text) {
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
  }

  pid_t mOffer = -1;
};

}  // namespace tarn::test
