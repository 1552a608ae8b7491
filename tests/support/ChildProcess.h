#pragma once
// A program a test starts beside itself and talks to over pipes: lines to
// its stdin, the lines it writes to stdout read without blocking (stderr
// stays the test's). It is ended when the object goes, also when the test
// fails half way, and it gets SIGTERM when the test process dies.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/EndProcess.h"

namespace tarn::test {

class ChildProcess {
 public:
  // Starts the program at args[0] with the rest as its arguments; Running()
  // tells whether that worked.
  explicit ChildProcess(const std::vector<std::string>& args) {
    int toChild[2] = {-1, -1};
    int fromChild[2] = {-1, -1};
    if (::pipe2(toChild, O_CLOEXEC) != 0) return;
    if (::pipe2(fromChild, O_CLOEXEC) != 0) {
      CloseBoth(toChild);
      return;
    }
    // Everything the child needs is made before the fork: it only execs.
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    mPid = ::fork();
    if (mPid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (::getppid() != parent) ::_exit(127);
      ::dup2(toChild[0], STDIN_FILENO);
      ::dup2(fromChild[1], STDOUT_FILENO);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    mStdin = toChild[1];
    mStdout = fromChild[0];
    if (mPid < 0) {
      Stop();
      return;
    }
    // A child that has gone makes a write fail instead of ending the test.
    ::signal(SIGPIPE, SIG_IGN);
    ::fcntl(mStdout, F_SETFL, ::fcntl(mStdout, F_GETFL) | O_NONBLOCK);
  }

  ~ChildProcess() { Stop(); }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Running() const { return mPid > 0; }
  pid_t Pid() const { return mPid; }

  // One line to the child's stdin; false when it cannot take it.
  bool WriteLine(const std::string& line) {
    if (mStdin < 0) return false;
    const std::string text = line + "\n";
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t wrote = ::write(mStdin, text.data() + done, text.size() - done);
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) return false;
      done += static_cast<std::size_t>(wrote);
    }
    return true;
  }

  // The whole lines the child has written since the last call.
  std::vector<std::string> TakeLines() {
    char buffer[4096];
    for (ssize_t got = 0; mStdout >= 0 && (got = ::read(mStdout, buffer, sizeof buffer)) > 0;) {
      mPartial.append(buffer, static_cast<std::size_t>(got));
    }
    std::vector<std::string> lines;
    for (std::size_t end = mPartial.find('\n'); end != std::string::npos; end = mPartial.find('\n')) {
      lines.push_back(mPartial.substr(0, end));
      mPartial.erase(0, end + 1);
    }
    return lines;
  }

  // Closes its stdin and sends SIGTERM; SIGKILL after five seconds. Its exit
  // code, or -1 when it did not exit by itself.
  int Stop() {
    CloseFd(mStdin);
    int code = -1;
    if (mPid > 0) {
      const int status = EndProcess(mPid, std::chrono::seconds(5));
      if (WIFEXITED(status)) code = WEXITSTATUS(status);
      mPid = -1;
    }
    CloseFd(mStdout);
    return code;
  }

 private:
  static void CloseFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  static void CloseBoth(int (&fds)[2]) {
    ::close(fds[0]);
    ::close(fds[1]);
  }

  pid_t mPid = -1;
  int mStdin = -1;
  int mStdout = -1;
  std::string mPartial;
};

}  // namespace tarn::test
