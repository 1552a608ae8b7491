// The editor helper ends with the plug-in host that started it, at once,
// and its web engine's processes with it, whatever it was doing: still
// starting, its editor closed before it was embedded, embedded in the
// host's window, its page loading, loaded or hidden, or showing a file
// dialog whose loop keeps it from reading its socket. The host here is a
// program of its own (pretend_plugin_host), killed as a crashing host dies;
// a child of its own keeps its end of the helper's socket open, so that the
// helper cannot take a hang-up of the socket for its host's end.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <cstring>
#include <thread>
#include <vector>

#include "tests/platform/gtk/HostWindows.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LoadedMachine.h"
#include "tests/support/ProcessTree.h"

// X11 last: its macros collide with the test framework's names.
#include <X11/Xlib.h>

namespace tarn::test {
namespace {

using Clock = std::chrono::steady_clock;

// How soon after its host the helper and its web engine's processes should
// be gone on a quiet machine; printed beside what it took. A helper that
// outlives its host (one that ends only with its socket, which the host's
// child keeps open) is a fault at any load: it is never gone.
constexpr double kEndAimMs = 2000.0;

// Ended: no such process, or one that only waits to be reaped.
bool Gone(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const std::size_t close = line.rfind(')');
  return close == std::string::npos || (close + 2 < line.size() && line[close + 2] == 'Z');
}

std::string ProgramOf(pid_t pid) {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).filename().string();
}

template <typename Done>
bool WaitUntil(Done done, std::chrono::milliseconds timeout) {
  const auto end = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A viewable top-level window with that title.
bool ShowsWindowTitled(Display* display, const std::string& title) {
  Window root = 0, up = 0;
  Window* children = nullptr;
  unsigned int count = 0;
  XQueryTree(display, DefaultRootWindow(display), &root, &up, &children, &count);
  bool found = false;
  for (unsigned int i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    XWindowAttributes attributes;
    found = XFetchName(display, children[i], &name) != 0 && name != nullptr && title == name &&
            XGetWindowAttributes(display, children[i], &attributes) != 0 && attributes.map_state == IsViewable;
    if (name != nullptr) XFree(name);
  }
  if (children != nullptr) XFree(children);
  return found;
}

// Whether any window was put into window (events selected with
// SubstructureNotifyMask since before the helper started).
bool AnythingPutInto(Display* display, Window window) {
  bool put = false;
  while (XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    put = put || (event.type == ReparentNotify && event.xreparent.parent == window) ||
          (event.type == CreateNotify && event.xcreatewindow.parent == window);
  }
  return put;
}

// Holds a process where it is (a stop of a tracer's, which unlike SIGSTOP
// does not end it when its parent ends and leaves its process group
// orphaned) until the object goes.
class HeldProcess {
 public:
  explicit HeldProcess(pid_t pid) : mPid(pid) {
    if (ptrace(PTRACE_SEIZE, pid, nullptr, nullptr) != 0) return;
    mSeized = true;
    int status = 0;
    mHeld = ptrace(PTRACE_INTERRUPT, pid, nullptr, nullptr) == 0 && waitpid(pid, &status, __WALL) == pid &&
            WIFSTOPPED(status);
  }
  ~HeldProcess() {
    if (mSeized) ptrace(PTRACE_DETACH, mPid, nullptr, nullptr);
  }
  HeldProcess(const HeldProcess&) = delete;
  HeldProcess& operator=(const HeldProcess&) = delete;
  bool Held() const { return mHeld; }

 private:
  pid_t mPid;
  bool mSeized = false;
  bool mHeld = false;
};

struct HostEndCase {
  const char* name;
  const char* mode;   // pretend_plugin_host's
  const char* ready;  // its line once it is there
  bool pageEngine;    // the web engine runs by then
};

// The case's name in the test's messages.
void PrintTo(const HostEndCase& c, std::ostream* out) { *out << c.name; }

class EditorHelperHostEnd : public ::testing::TestWithParam<HostEndCase> {};

TEST_P(EditorHelperHostEnd, TheHelperAndItsWebProcessesEndAtOnceWithItsHost) {
  const HostEndCase c = GetParam();
  const std::string mode = c.mode;
  HostWindows windows(600, 400);
  XSelectInput(windows.display, windows.parent, SubstructureNotifyMask);
  XSync(windows.display, False);
  std::vector<std::string> args = {TARN_PRETEND_PLUGIN_HOST, TARN_EDITOR_HELPER, c.mode};
  if (mode != "start") args.push_back(std::to_string(windows.parent));
  ChildProcess host(args);
  ASSERT_TRUE(host.Running());
  std::vector<std::string> said;
  pid_t keeper = 0;
  bool unmapped = false;
  auto heard = [&](const std::string& wanted) {
    for (const std::string& line : host.TakeLines()) {
      if (line.starts_with("keeper ")) keeper = static_cast<pid_t>(std::stol(line.substr(7)));
      // A host hides its editor's window (and the editor with it).
      if (line == "loaded" && mode == "hidden" && !unmapped) {
        XUnmapWindow(windows.display, windows.top);
        XSync(windows.display, False);
        unmapped = true;
      }
      said.push_back(line);
    }
    return std::find(said.begin(), said.end(), wanted) != said.end();
  };
  pid_t helper = 0;
  auto helperFound = [&] {
    for (pid_t child : ChildrenOf(host.Pid())) {
      if (ProgramOf(child) == "tarnwick-editor-helper") helper = child;
    }
    return helper != 0;
  };
  std::optional<HeldProcess> held;
  if (mode == "close") {
    // The helper is held still starting while its editor is closed and its
    // host killed (the host waits for it to end), whatever the load here.
    ASSERT_TRUE(WaitUntil([&] { return heard("started"); }, std::chrono::minutes(2)));
    ASSERT_TRUE(WaitUntil(helperFound, std::chrono::seconds(30)));
    held.emplace(helper);
    ASSERT_TRUE(held->Held()) << "the helper could not be held: " << std::strerror(errno);
    ASSERT_TRUE(host.WriteLine("close"));
  }
  ASSERT_TRUE(WaitUntil([&] { return heard(c.ready); }, std::chrono::minutes(2)))
      << "the host never said \"" << c.ready << "\"";
  ASSERT_TRUE(WaitUntil(helperFound, std::chrono::seconds(30)));
  ASSERT_NE(keeper, 0) << "the host started no keeper of its socket";
  if (mode == "dialog") {
    ASSERT_TRUE(WaitUntil([&] { return ShowsWindowTitled(windows.display, "Pretend host's file dialog"); },
                          std::chrono::minutes(2)));
  }
  std::set<pid_t> engine;
  auto noteEngine = [&] {
    for (pid_t pid : DescendantsOf(helper)) engine.insert(pid);
  };
  noteEngine();
  if (c.pageEngine) {
    ASSERT_FALSE(engine.empty()) << "the helper runs no web engine process";
  }

  ASSERT_EQ(kill(host.Pid(), SIGKILL), 0);
  const auto hostEnded = Clock::now();
  host.Stop();
  held.reset();
  // Processes the helper starts until it ends count too.
  const bool helperGone = WaitUntil(
      [&] {
        noteEngine();
        return Gone(helper);
      },
      kGiveUp);
  const auto helperAfter = Clock::now() - hostEnded;
  EXPECT_TRUE(helperGone) << "the helper outlived its host by more than " << kGiveUp.count() << " s";
  const bool engineGone = WaitUntil(
      [&] {
        for (pid_t pid : engine) {
          if (!Gone(pid)) return false;
        }
        return true;
      },
      kGiveUp);
  const auto engineAfter = Clock::now() - hostEnded;
  EXPECT_TRUE(engineGone) << "the web engine's processes outlived the host by more than " << kGiveUp.count() << " s";
  if (mode == "close") {
    EXPECT_FALSE(AnythingPutInto(windows.display, windows.parent))
        << "the closed editor was embedded after its host had ended";
  }
  // What outlived its host here is not left behind.
  for (pid_t pid : engine) kill(pid, SIGKILL);
  for (pid_t pid : {helper, keeper}) {
    if (pid > 0) kill(pid, SIGKILL);
  }
  std::printf("[ figures  ] %s: helper gone %.0f ms after its host, its %zu web engine processes after %.0f ms "
              "(aim: within %.0f ms)\n",
              c.name, std::chrono::duration<double, std::milli>(helperAfter).count(), engine.size(),
              std::chrono::duration<double, std::milli>(engineAfter).count(), kEndAimMs);
}

INSTANTIATE_TEST_SUITE_P(Cases, EditorHelperHostEnd,
                         ::testing::Values(HostEndCase{"StillStarting", "start", "started", false},
                                           HostEndCase{"ClosedBeforeEmbedded", "close", "closing", false},
                                           HostEndCase{"Embedded", "embed", "embedded", false},
                                           HostEndCase{"PageLoading", "loading", "loading", true},
                                           HostEndCase{"PageLoaded", "loaded", "loaded", true},
                                           HostEndCase{"PageHidden", "hidden", "hidden", true},
                                           HostEndCase{"ShowingAFileDialog", "dialog", "asking", false}),
                         [](const ::testing::TestParamInfo<HostEndCase>& param) { return param.param.name; });

}  // namespace
}  // namespace tarn::test
