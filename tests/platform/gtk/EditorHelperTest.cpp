// The editor helper embedded in a pretend host's window, driven through
// the plug-in's client: the page shows inside the host's window, messages
// go both ways, the host window's size is reported, dialogs, clipboard and
// keys are served, and the helper goes when the host's window goes.
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "platform/EditorHelperClient.h"
#include "tests/platform/gtk/GtkTestSupport.h"
#include "tests/platform/gtk/HostWindows.h"
#include "tests/support/LoadedMachine.h"

// X11 last: its macros collide with the test framework's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace tarn {
namespace {

using platform::EditorHelperClient;

const std::string kPage = R"(<!doctype html><html><head><meta charset="utf-8"><title>helper</title>
<style>html,body{margin:0;height:100%;background:#2266aa;color:#fff;font:24px sans-serif}</style></head>
<body><p>Tarnwick editor helper</p><script>
function post(o) { window.webkit.messageHandlers.tarnwick.postMessage(o); }
function SAMFD(tag, len, text) {
  let sum = 0;
  for (let i = 0; i < text.length; i++) sum = (Math.imul(sum, 31) + text.charCodeAt(i)) >>> 0;
  post({tag: tag, len: len, got: text.length, sum: sum});
}
post({hello: location.origin});
</script></body></html>)";

// The parent of each running process.
std::map<pid_t, pid_t> ParentsOfProcesses() {
  std::map<pid_t, pid_t> parents;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t commandEnd = text.rfind(')');
    if (commandEnd == std::string::npos) continue;
    std::istringstream fields(text.substr(commandEnd + 1));
    std::string state;
    pid_t parent = 0;
    if (fields >> state >> parent) parents[std::stoi(name)] = parent;
  }
  return parents;
}

// What /proc/pid/fd/fd links to ("socket:[inode]"), empty when unreadable.
std::string DescriptorTarget(const std::filesystem::path& link) {
  std::error_code error;
  const std::filesystem::path target = std::filesystem::read_symlink(link, error);
  return error ? std::string() : target.string();
}

// The processes that hold a descriptor with this target.
std::set<pid_t> HoldersOf(const std::string& target) {
  std::set<pid_t> holders;
  for (const auto& [pid, parent] : ParentsOfProcesses()) {
    std::error_code error;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
      if (DescriptorTarget(fd.path()) == target) holders.insert(pid);
    }
  }
  return holders;
}

class EditorHelperTest : public ::testing::Test {
 protected:
  // How long a request waits for the helper's answer.
  static constexpr int kAnswerTimeoutMs = 5000;

  EditorHelperTest()
      : client({TARN_EDITOR_HELPER, [this](const std::string& line) { logged.push_back(line); }, kAnswerTimeoutMs}) {
    client.SetMessageHandler([this](std::string_view json) { messages.push_back(nlohmann::json::parse(json)); });
    client.SetLoadedHandler([this] { ++loads; });
  }

  template <typename Done>
  bool PumpUntil(Done done, int timeoutMs = 60000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end) return false;
      client.ProcessIncoming();
      if (done()) break;
      pollfd ready{client.Fd(), POLLIN, 0};
      if (client.Fd() >= 0) {
        poll(&ready, 1, 10);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    return true;
  }

  // The helper embedded in host.parent with the test page loaded: waits
  // for the page's word that it loaded, or for the helper's end.
  bool OpenWithPage(test::HostWindows& host, int width, int height) {
    if (!client.Open(host.parent)) return false;
    client.LoadPage(kPage);
    client.SetBounds(0, 0, width, height);
    const auto shown = [&] { return loads > 0 && !messages.empty() && client.Host().editorWindow != 0; };
    PumpUntil([&] { return shown() || !client.IsRunning(); }, test::kPageGuardMs);
    return shown();
  }

  std::vector<std::string> logged;
  EditorHelperClient client;
  std::vector<nlohmann::json> messages;
  int loads = 0;
};

TEST_F(EditorHelperTest, ShowsThePageInsideTheHostWindowAndCarriesMessagesBothWays) {
  test::HostWindows host(900, 600);
  ASSERT_TRUE(OpenWithPage(host, 900, 600));
  EXPECT_EQ(messages[0], nlohmann::json({{"hello", "tarnwick://editor"}}));
  // The helper's window sits directly in the host's window.
  EXPECT_EQ(host.ChildrenOfParent(), std::vector<Window>{static_cast<Window>(client.Host().editorWindow)});
  ASSERT_TRUE(PumpUntil([&] { return client.Windows().ClientSize(host.parent).has_value(); }));
  EXPECT_EQ(*client.Windows().ClientSize(host.parent), (platform::PixelSize{900, 600}));
  EXPECT_EQ(client.Windows().Scale(host.parent), 1.0f);
  // With it, the room its screen has (all of it, without a window manager).
  const int screen = DefaultScreen(host.display);
  EXPECT_EQ(client.Windows().LargestClientSize(host.parent),
            (platform::PixelSize{DisplayWidth(host.display, screen), DisplayHeight(host.display, screen)}));
  EXPECT_EQ(client.Windows().ClientSize(host.top), std::nullopt);

  // What the host's window shows: the page, edge to edge.
  platform::RgbaImage shown;
  ASSERT_TRUE(PumpUntil(
      [&] {
        shown = host.CaptureParent();
        const test::Rgba corner = test::PixelAt(shown, 890, 590);
        return corner.r == 0x22 && corner.g == 0x66 && corner.b == 0xaa;
      },
      30000));
  const test::Rgba centre = test::PixelAt(shown, 450, 300);
  EXPECT_EQ((std::array{centre.r, centre.g, centre.b}), (std::array{0x22, 0x66, 0xaa}));
  EXPECT_TRUE(test::SavePng(shown, test::ArtefactDir() / "editor-helper-in-host-window.png"));

  // The host makes its window smaller: the helper reports it.
  XResizeWindow(host.display, host.parent, 700, 500);
  XSync(host.display, False);
  EXPECT_TRUE(PumpUntil([&] { return client.Windows().ClientSize(host.parent) == platform::PixelSize{700, 500}; }));

  // Scripts with a value, and a document of megabytes.
  std::optional<std::string> result;
  bool answered = false;
  client.EvaluateScript("document.title + ' ' + (6 * 7)", [&](std::optional<std::string> value) {
    result = std::move(value);
    answered = true;
  });
  ASSERT_TRUE(PumpUntil([&] { return answered; }));
  EXPECT_EQ(result, "helper 42");

  // A 2 MiB document in base64 through the socket and into the page.
  const std::size_t length = 4 * ((2 * 1024 * 1024 + 2) / 3);
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::mt19937 random(11);
  std::string text(length, 'A');
  for (char& c : text) c = kAlphabet[random() % 64];
  uint32_t sum = 0;
  for (char c : text) sum = sum * 31u + static_cast<unsigned char>(c);
  client.EvaluateScript("SAMFD(204, " + std::to_string(length + 1) + ", '" + text + "')");
  ASSERT_TRUE(PumpUntil([&] { return messages.size() == 2; }));
  EXPECT_EQ(messages[1], nlohmann::json({{"tag", 204}, {"len", length + 1}, {"got", length}, {"sum", sum}}));

  // The helper's end of the socket stays in the helper: the web engine's
  // processes it started (all of them below it) hold no copy.
  std::map<pid_t, pid_t> parents = ParentsOfProcesses();
  pid_t helper = 0;
  for (const auto& [pid, parent] : parents) {
    if (parent == getpid() && DescriptorTarget("/proc/" + std::to_string(pid) + "/exe").ends_with(TARN_EDITOR_HELPER)) {
      helper = pid;
    }
  }
  ASSERT_NE(helper, 0);
  std::set<pid_t> engine;
  for (bool grew = true; grew;) {
    grew = false;
    for (const auto& [pid, parent] : parents) {
      if ((parent == helper || engine.count(parent) != 0) && engine.insert(pid).second) grew = true;
    }
  }
  EXPECT_FALSE(engine.empty()) << "the web engine runs in processes of its own";
  const std::string helperEnd = DescriptorTarget("/proc/" + std::to_string(helper) + "/fd/3");
  ASSERT_TRUE(helperEnd.starts_with("socket:")) << helperEnd;
  EXPECT_EQ(HoldersOf(helperEnd), std::set<pid_t>{helper});
}

// Closes the first top-level window titled title (from another
// connection, as the user would), after saving a picture of it.
void CloseDialogTitled(const std::string& title, const std::filesystem::path& picture) {
  Display* display = XOpenDisplay(nullptr);
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
  for (const auto giveUp = std::chrono::steady_clock::now() + 2 * test::kGiveUp;
       std::chrono::steady_clock::now() < giveUp;) {
    Window root = 0, up = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    XQueryTree(display, DefaultRootWindow(display), &root, &up, &children, &count);
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
      char* name = nullptr;
      XWindowAttributes attributes;
      if (XFetchName(display, children[i], &name) != 0 && name != nullptr && title == name &&
          XGetWindowAttributes(display, children[i], &attributes) != 0 && attributes.map_state == IsViewable) {
        found = children[i];
      }
      if (name != nullptr) XFree(name);
    }
    if (children != nullptr) XFree(children);
    if (found != 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(700));  // let it draw
      XWindowAttributes attributes;
      XGetWindowAttributes(display, found, &attributes);
      if (XImage* image = XGetImage(display, found, 0, 0, static_cast<unsigned>(attributes.width),
                                    static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap)) {
        platform::RgbaImage out{attributes.width, attributes.height, {}};
        for (int y = 0; y < out.height; ++y) {
          for (int x = 0; x < out.width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            out.pixels.insert(out.pixels.end(), {static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8),
                                                 static_cast<uint8_t>(pixel), 255});
          }
        }
        XDestroyImage(image);
        test::SavePng(out, picture);
      }
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = found;
      event.xclient.message_type = protocols;
      event.xclient.format = 32;
      event.xclient.data.l[0] = static_cast<long>(deleteWindow);
      event.xclient.data.l[1] = CurrentTime;
      XSendEvent(display, found, False, NoEventMask, &event);
      XFlush(display);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  XCloseDisplay(display);
}

TEST_F(EditorHelperTest, ServesDialogsClipboardAndKeys) {
  test::HostWindows host(600, 400);
  ASSERT_TRUE(OpenWithPage(host, 600, 400));

  // Clipboard: a round trip, and text that is not UTF-8 refused.
  EXPECT_TRUE(client.ClipboardText().WriteText("Tärnwick ✓ {\"op\":1}"));
  std::string read;
  EXPECT_TRUE(client.ClipboardText().ReadText(read));
  EXPECT_EQ(read, "Tärnwick ✓ {\"op\":1}");
  EXPECT_FALSE(client.ClipboardText().WriteText("bad \xff byte"));
  EXPECT_TRUE(client.ClipboardText().ReadText(read));
  EXPECT_EQ(read, "Tärnwick ✓ {\"op\":1}");

  // Ctrl+S from the page reaches the host's top-level window.
  platform::KeyEvent save;
  save.code = "KeyS";
  save.keyCode = 83;
  save.ctrl = true;
  EXPECT_TRUE(client.Keys().Forward(host.parent, save));
  save.keyDown = false;
  EXPECT_TRUE(client.Keys().Forward(host.parent, save));
  std::vector<XKeyEvent> received;
  for (const auto giveUp = std::chrono::steady_clock::now() + test::kGiveUp;
       received.size() < 2 && std::chrono::steady_clock::now() < giveUp;) {
    while (XPending(host.display) > 0) {
      XEvent event;
      XNextEvent(host.display, &event);
      if (event.type == KeyPress || event.type == KeyRelease) received.push_back(event.xkey);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(received.size(), 2u);
  EXPECT_EQ(received[0].type, KeyPress);
  EXPECT_EQ(received[1].type, KeyRelease);
  for (const XKeyEvent& key : received) {
    EXPECT_EQ(key.window, host.top);
    EXPECT_EQ(key.keycode, XKeysymToKeycode(host.display, 's'));
    EXPECT_EQ(key.state, static_cast<unsigned>(ControlMask));
  }
  EXPECT_FALSE(client.Keys().Forward(platform::kNoWindow, save));

  // A file dialog opens over the host and the user closes it.
  platform::FileDialogRequest request;
  request.owner = host.parent;
  request.title = "Open a test file";
  request.filters = {{"Tarnwick Voice (*.twv)", {"*.twv"}}, {"All Files (*.*)", {"*.*"}}};
  std::thread user(CloseDialogTitled, request.title, test::ArtefactDir() / "editor-helper-file-dialog.png");
  const auto chosen = client.Dialogs().OpenFile(request);
  user.join();
  EXPECT_EQ(chosen, std::nullopt);
  // The helper goes on serving afterwards.
  EXPECT_TRUE(client.ClipboardText().ReadText(read));
}

TEST_F(EditorHelperTest, TheHelperGoesWithTheHostWindowAndComesBackOnTheNextOpen) {
  {
    test::HostWindows host(400, 300);
    ASSERT_TRUE(OpenWithPage(host, 400, 300));
  }  // the host destroys its windows
  ASSERT_TRUE(PumpUntil([&] { return !client.IsRunning(); }, 30000));
  EXPECT_EQ(client.Fd(), -1);
  // Requests fail instead of waiting for an answer that cannot come.
  std::string read;
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(client.Keys().Forward(1234, platform::KeyEvent()));
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(kAnswerTimeoutMs));

  test::HostWindows again(400, 300);
  messages.clear();
  loads = 0;
  ASSERT_TRUE(OpenWithPage(again, 400, 300));
  EXPECT_EQ(again.ChildrenOfParent().size(), 1u);
  client.Close();
  EXPECT_FALSE(client.IsRunning());
  EXPECT_TRUE(again.ChildrenOfParent().empty());
}

// A host window far larger than the screen (a size kept from a larger
// one): the editor's window and its page stay within the screen, all they
// can show, so that the X server keeps no picture of the rest (4 GiB for
// 32767 x 32767, which kept it from serving anyone for minutes).
TEST_F(EditorHelperTest, TheEditorNeverOutgrowsTheScreen) {
  test::HostWindows host(32000, 32000);
  ASSERT_TRUE(OpenWithPage(host, 32000, 32000));
  const int screen = DefaultScreen(host.display);
  const std::pair<int, int> room(DisplayWidth(host.display, screen), DisplayHeight(host.display, screen));
  const auto editorSize = [&] {
    XWindowAttributes attributes{};
    XGetWindowAttributes(host.display, static_cast<Window>(client.Host().editorWindow), &attributes);
    return std::make_pair(attributes.width, attributes.height);
  };
  EXPECT_TRUE(PumpUntil([&] { return editorSize() == room; }, 30000))
      << "the editor's window is " << editorSize().first << "x" << editorSize().second;
  std::optional<std::string> shown;
  bool answered = false;
  client.EvaluateScript("window.innerWidth + 'x' + window.innerHeight", [&](std::optional<std::string> value) {
    shown = std::move(value);
    answered = true;
  });
  ASSERT_TRUE(PumpUntil([&] { return answered; }));
  EXPECT_EQ(shown, std::to_string(room.first) + "x" + std::to_string(room.second));
}

}  // namespace
}  // namespace tarn
