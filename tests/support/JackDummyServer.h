#pragma once
// A private JACK server for one test or benchmark: jackd with the dummy
// back-end (no sound hardware needed) under a name no other run uses, so
// that parallel test programs and other developers' runs never meet. While
// it runs, JACK_DEFAULT_SERVER points this process's JACK clients at it.
// The server gets SIGTERM when this process dies, so a crashed test leaves
// no server behind.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace tarn::test {

class JackDummyServer {
 public:
  // Starts the server with periods of periodFrames at 48 kHz and waits up
  // to ten seconds until it answers.
  explicit JackDummyServer(int periodFrames = 256) : mName(UniqueName()) {
    mServer = Spawn({"jackd", "--no-realtime", "-n", mName, "-d", "dummy", "-r", "48000", "-p",
                     std::to_string(periodFrames)});
    if (mServer <= 0) {
      mError = "cannot start jackd (is jackd2 installed?)";
      return;
    }
    const pid_t waiter = Spawn({"jack_wait", "-w", "-s", mName, "-t", "10"});
    int status = 0;
    if (waiter <= 0 || ::waitpid(waiter, &status, 0) != waiter || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      mError = "jackd '" + mName + "' did not come up within 10 s";
      return;
    }
    ::setenv("JACK_DEFAULT_SERVER", mName.c_str(), 1);
    mRunning = true;
  }

  ~JackDummyServer() {
    if (mRunning) ::unsetenv("JACK_DEFAULT_SERVER");
    if (mServer <= 0) return;
    ::kill(mServer, SIGTERM);
    for (int i = 0; i < 500; ++i) {
      if (::waitpid(mServer, nullptr, WNOHANG) == mServer) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(mServer, SIGKILL);
    ::waitpid(mServer, nullptr, 0);
  }

  JackDummyServer(const JackDummyServer&) = delete;
  JackDummyServer& operator=(const JackDummyServer&) = delete;

  bool Running() const { return mRunning; }
  const std::string& Name() const { return mName; }
  // Why it is not running; empty when it is.
  const std::string& Error() const { return mError; }

 private:
  static std::string UniqueName() {
    static std::atomic<int> counter{0};
    return "tarn-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  }

  // Runs a program found on PATH with its output discarded; the child dies
  // with this process.
  static pid_t Spawn(const std::vector<std::string>& args) {
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child != 0) return child;
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);
    const int devNull = ::open("/dev/null", O_RDWR);
    if (devNull >= 0) {
      ::dup2(devNull, STDIN_FILENO);
      ::dup2(devNull, STDOUT_FILENO);
      ::dup2(devNull, STDERR_FILENO);
    }
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }

  std::string mName;
  std::string mError;
  pid_t mServer = -1;
  bool mRunning = false;
};

}  // namespace tarn::test
