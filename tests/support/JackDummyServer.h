#pragma once
// A private JACK server for one test or benchmark: jackd with the dummy
// back-end (no sound hardware needed) under a name no other run uses, so
// that parallel test programs and other developers' runs never meet. While
// it runs, JACK_DEFAULT_SERVER points this process's JACK clients at it.
// The server gets SIGTERM when this process dies, so a crashed test leaves
// no server behind.
//
// JACK keeps a table of the running servers with room for eight per user
// (all test programs, benchmarks and developers' servers of the machine);
// a server removes its entry when it shuts down in order, and an entry
// whose server died is taken back only by a server of the same name. A
// server that ends while clients are connected can die on its way out
// (SIGPIPE from a client that went first), so a server that did not end
// in order is started and stopped once more under its name before it is
// given up: entries left behind would soon leave no room for any server.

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

#include "tests/support/EndProcess.h"

namespace tarn::test {

class JackDummyServer {
 public:
  // How long the server waits for a client that misses its cycles before
  // it gives up on it (on a loaded machine a client is kept, not shut down
  // after JACK's default half second); a stop or a call that waits for a
  // client of ours takes at least this long.
  static constexpr std::chrono::milliseconds kClientTimeout{10000};

  // Starts the server with periods of periodFrames at 48 kHz and waits
  // until it answers. The machine runs only a few JACK servers at once
  // (other test programs may hold them), so a server that exits at once is
  // started again until a minute has passed.
  explicit JackDummyServer(int periodFrames = 256) : mName(UniqueName()), mPeriodFrames(periodFrames) {
    if (!Start()) return;
    ::setenv("JACK_DEFAULT_SERVER", mName.c_str(), 1);
    mNamed = true;
  }

  // The server stops and starts again under its name, as a user restarts
  // JACK; false when it did not come back.
  bool Restart() {
    Stop();
    mRunning = false;
    return Start();
  }
  // The server stops (crashed, or ended by the user) until Restart.
  void Kill() {
    Stop();
    mRunning = false;
  }

  // The server stops answering (SIGSTOP), as a hung server does, until
  // Thaw: its clients' calls that need an answer wait meanwhile, this
  // process's too. A frozen server is thawed before it is ended.
  void Freeze() {
    if (mServer > 0) ::kill(mServer, SIGSTOP);
  }
  void Thaw() {
    if (mServer > 0) ::kill(mServer, SIGCONT);
  }

  // Its clients are expected to have gone by now.
  ~JackDummyServer() {
    if (mNamed) ::unsetenv("JACK_DEFAULT_SERVER");
    Stop();
    if (mLeftBehind && Start()) Stop();
  }

  JackDummyServer(const JackDummyServer&) = delete;
  JackDummyServer& operator=(const JackDummyServer&) = delete;

  bool Running() const { return mRunning; }
  const std::string& Name() const { return mName; }
  // Why it is not running; empty when it is.
  const std::string& Error() const { return mError; }

 private:
  bool Start() {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < giveUp) {
      mServer = Spawn({"jackd", "--no-realtime", "-t", std::to_string(kClientTimeout.count()), "-n", mName, "-d",
                       "dummy", "-r", "48000", "-p", std::to_string(mPeriodFrames)});
      if (mServer <= 0) break;
      if (Run({"jack_wait", "-w", "-s", mName, "-t", "20"}) == 0) {
        mRunning = true;
        mLeftBehind = false;  // a server of the name took back the entry
        mError.clear();
        return true;
      }
      Stop();
      std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    mError = "jackd '" + mName + "' did not come up within a minute (is jackd2 installed? too many servers?)";
    return false;
  }

  static std::string UniqueName() {
    static std::atomic<int> counter{0};
    return "tarn-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  }

  // Ends the server. On its way out it tells each client and may wait for
  // their answers, which takes a while on a loaded machine; it is killed
  // only when it does not end within half a minute.
  void Stop() {
    if (mServer <= 0) return;
    Thaw();
    if (!WIFEXITED(EndProcess(mServer, std::chrono::seconds(30)))) mLeftBehind = true;
    mServer = -1;
  }

  // Runs a program to its end; its exit code, or -1.
  static int Run(const std::vector<std::string>& args) {
    const pid_t child = Spawn(args);
    int status = 0;
    if (child <= 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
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
  int mPeriodFrames;
  std::string mError;
  pid_t mServer = -1;
  bool mRunning = false;
  bool mNamed = false;       // JACK_DEFAULT_SERVER names it
  bool mLeftBehind = false;  // a server of the name died without removing its entry
};

}  // namespace tarn::test
