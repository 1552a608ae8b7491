// The editor helper ends with the plug-in host that started it, at once,
// whatever it was doing: still starting (its editor closed before it was
// embedded), embedded in the host's window, or showing a file dialog whose
// loop keeps it from reading its socket. The host here is a program of its
// own (pretend_plugin_host), killed as a crashing host dies.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/gtk/HostWindows.h"
#include "tests/support/ChildProcess.h"

// X11 last: its macros collide with the test framework's names.
#include <X11/Xlib.h>

namespace tarn::test {
namespace {

using Clock = std::chrono::steady_clock;

// How soon after its host the helper is gone. A helper built with a
// sanitizer takes seconds just to load (one still starting cannot end
// before its main() runs) and to end.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr auto kHelperEnds = std::chrono::seconds(10);
#else
constexpr auto kHelperEnds = std::chrono::seconds(2);
#endif

std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> found;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
    std::ifstream children(task.path() / "children");
    for (pid_t child = 0; children >> child;) found.push_back(child);
  }
  return found;
}

std::vector<pid_t> DescendantsOf(pid_t pid) {
  std::vector<pid_t> found;
  for (pid_t child : ChildrenOf(pid)) {
    found.push_back(child);
    for (pid_t below : DescendantsOf(child)) found.push_back(below);
  }
  return found;
}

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

struct HostEndCase {
  const char* name;
  const char* mode;   // pretend_plugin_host's
  const char* ready;  // its line once it is there
};

// The case's name in the test's messages.
void PrintTo(const HostEndCase& c, std::ostream* out) { *out << c.name; }

class EditorHelperHostEnd : public ::testing::TestWithParam<HostEndCase> {};

TEST_P(EditorHelperHostEnd, TheHelperEndsAtOnceWithItsHost) {
  const HostEndCase c = GetParam();
  HostWindows windows(600, 400);
  std::vector<std::string> args = {TARN_PRETEND_PLUGIN_HOST, TARN_EDITOR_HELPER, c.mode};
  if (std::string(c.mode) != "start") args.push_back(std::to_string(windows.parent));
  ChildProcess host(args);
  ASSERT_TRUE(host.Running());
  std::vector<std::string> said;
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (const std::string& line : host.TakeLines()) said.push_back(line);
        return !said.empty() && said.back() == c.ready;
      },
      std::chrono::minutes(2)))
      << "the host never said \"" << c.ready << "\"";
  pid_t helper = 0;
  ASSERT_TRUE(WaitUntil(
      [&] {
        for (pid_t child : ChildrenOf(host.Pid())) {
          if (ProgramOf(child) == "tarnwick-editor-helper") helper = child;
        }
        return helper != 0;
      },
      std::chrono::seconds(30)));
  if (std::string(c.mode) == "dialog") {
    ASSERT_TRUE(WaitUntil([&] { return ShowsWindowTitled(windows.display, "Pretend host's file dialog"); },
                          std::chrono::minutes(2)));
  }
  const std::vector<pid_t> engine = DescendantsOf(helper);

  ASSERT_EQ(kill(host.Pid(), SIGKILL), 0);
  const auto hostEnded = Clock::now();
  host.Stop();
  const bool helperGone = WaitUntil([&] { return Gone(helper); }, std::chrono::seconds(30));
  const auto helperAfter = Clock::now() - hostEnded;
  EXPECT_TRUE(helperGone) << "the helper outlived its host by more than 30 s";
  EXPECT_LE(helperAfter, kHelperEnds);
  // The web engine's processes follow the helper.
  EXPECT_TRUE(WaitUntil(
      [&] {
        for (pid_t pid : engine) {
          if (!Gone(pid)) return false;
        }
        return true;
      },
      std::chrono::seconds(30)))
      << "the web engine's processes outlived the helper";
  const auto engineAfter = Clock::now() - hostEnded;
  // What outlived its host here is not left behind.
  for (pid_t pid : engine) kill(pid, SIGKILL);
  kill(helper, SIGKILL);
  std::printf("[ figures  ] %s: helper gone %.0f ms after its host, its %zu web processes after %.0f ms\n", c.name,
              std::chrono::duration<double, std::milli>(helperAfter).count(), engine.size(),
              std::chrono::duration<double, std::milli>(engineAfter).count());
}

INSTANTIATE_TEST_SUITE_P(Cases, EditorHelperHostEnd,
                         ::testing::Values(HostEndCase{"StillStarting", "start", "started"},
                                           HostEndCase{"Embedded", "embed", "embedded"},
                                           HostEndCase{"ShowingAFileDialog", "dialog", "asking"}),
                         [](const ::testing::TestParamInfo<HostEndCase>& param) { return param.param.name; });

}  // namespace
}  // namespace tarn::test
