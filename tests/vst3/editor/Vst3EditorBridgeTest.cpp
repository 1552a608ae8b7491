// The VST3 build's editor with the real plug-in object, the real editor
// helper program and the real page, under a private Xvfb: the helper's
// window embedded in a window of ours as a host's, a control moved in the
// page changes the plug-in's parameter and a change made in the plug-in
// shows in the page, both through the helper's socket and the plug-in's
// editor bridge. The page's picture is kept as a test artefact.
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/plugin/HeadlessHost.h"
#include "tests/platform/gtk/GtkTestSupport.h"
#include "tests/platform/gtk/HostWindows.h"
#include "tests/plugin/PageClipboardCheck.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/support/LoadedMachine.h"
#include "tests/support/LogCapture.h"
#include "tests/support/KeptAnswer.h"
#include "vst3/Vst3Editor.h"

// X11 last: its macros (None, Bool) collide with the test framework's names.
#include <X11/keysym.h>

namespace tarn::test {
namespace {

using Clock = std::chrono::steady_clock;

class HostSide final : public vst3::EditorViewSide {
 public:
  void RequestHostResize(int /*width*/, int /*height*/) override {}
};

class Vst3EditorBridge : public ::testing::Test {
 protected:
  Vst3EditorBridge() : host(MakeHost(48000.0, 256)), windows(1420, 900), editor(host->Plug(), TARN_EDITOR_HELPER) {}
  ~Vst3EditorBridge() override { editor.Close(); }

  // The host's run loop: the helper's socket when readable, the idle timer.
  template <typename Done>
  bool PumpUntil(Done done, int timeoutMs = test::kPageGuardMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
      if (Clock::now() > end) return false;
      PumpOnce();
    }
    return true;
  }

  // The script's result. The answer is kept apart from this call, so that
  // one that comes after the wait gave up (a page busy loading on a loaded
  // machine) lands where nobody reads it.
  std::string Evaluate(const std::string& script,
                       int timeoutMs = static_cast<int>(std::chrono::milliseconds(test::kGiveUp).count())) {
    const KeptAnswer<std::optional<std::string>> answer;
    editor.PageView()->EvaluateScript(script, answer.Callback());
    EXPECT_TRUE(PumpUntil([&] { return answer.Came(); }, timeoutMs)) << script;
    return answer.Came() ? answer.Value().value_or("(none)") : "";
  }
  // The helper's socket and the idle timer served once.
  void PumpOnce() {
    pollfd socket{editor.Fd(), POLLIN, 0};
    ::poll(&socket, socket.fd >= 0 ? 1 : 0, 10);
    editor.Tick();
    host->Plug().OnIdle();
  }
  PageDriver Driver() {
    return {[this](const std::string& script) { return Evaluate(script); },
            [this](std::function<bool()> done, int timeoutMs) { return PumpUntil(done, timeoutMs); },
            [this] { PumpOnce(); }};
  }
  bool OpenAndWaitForPageState() {
    if (!editor.Open(windows.parent, side)) return false;
    EXPECT_TRUE(PumpUntil([&] { return windows.ChildrenOfParent().size() == 1; })) << "the helper's window never came";
    // The splash goes once the bridge has answered the page's start with
    // the plug-in's schema and values.
    // The page's process may take as long to run a script as to load it.
    return PumpUntil([&] {
      return Evaluate("document.getElementById('splash').className", test::kPageGuardMs) == "hidden";
    });
  }
  std::string Readout(int index) {
    return Evaluate("(function(){const e = document.querySelector('[data-testid=\"param-" + std::to_string(index) +
                    "-readout\"]'); return e ? e.textContent : '(missing)';})()");
  }

  std::unique_ptr<HeadlessHost> host;
  HostWindows windows;
  vst3::Vst3Editor editor;
  HostSide side;
};

TEST_F(Vst3EditorBridge, ThePageAndThePluginObjectReachEachOtherThroughTheHelper) {
  LogCapture log;
  ASSERT_TRUE(OpenAndWaitForPageState()) << "the page never got the plug-in's initial state";
  const std::vector<std::string> loads = log.Lines("OnWebContentLoaded");
  EXPECT_EQ(std::count(loads.begin(), loads.end(), "OnWebContentLoaded"), 1) << "one line per page load";
  Tarnwick& plug = host->Plug();
  EXPECT_EQ(Readout(7), "99");

  Evaluate("(function(){const s = document.querySelector('[data-testid=\"param-7\"]'); s.focus();"
           "s.dispatchEvent(new KeyboardEvent('keydown', {key: 'Home', bubbles: true})); return 'sent';})()");
  ASSERT_TRUE(PumpUntil([&] { return plug.Params().At(7).Normalized() == 0.0; }, 30000))
      << "the page's gesture did not reach the plug-in";

  plug.SetVoiceParamRaw(7, 42);
  EXPECT_TRUE(PumpUntil([&] { return Readout(7) == "42"; }, 30000)) << Readout(7);

  // The page's own picture, taken by the helper once it has drawn.
  const KeptAnswer<std::optional<platform::RgbaImage>> snapshot;
  editor.PageView()->TakeSnapshot(snapshot.Callback());
  ASSERT_TRUE(PumpUntil([&] { return snapshot.Came(); }, 30000));
  const std::optional<platform::RgbaImage>& image = snapshot.Value();
  ASSERT_TRUE(image.has_value());
  EXPECT_TRUE(SavePng(*image, ArtefactDir() / "vst3-editor-round-trip.png"));
  editor.Close();
  EXPECT_EQ(editor.PageView(), nullptr);
  EXPECT_FALSE(plug.EditorBridge().IsOpen());
}

// The helper owns the clipboard for the plug-in: what the page copies is
// served from the helper's process, and a paste reads through it.
TEST_F(Vst3EditorBridge, CopyAndPasteInThePageGoThroughTheSystemClipboard) {
  ASSERT_TRUE(OpenAndWaitForPageState()) << "the page never got the plug-in's initial state";
  PageDriver page = Driver();
  CheckChainCopyAndPasteThroughTheSystemClipboard(page, host->Plug(), "VST3 editor through its helper");
}

// A key the page hands back reaches the host's own window. The helper is
// another process, so the key is always posted to the host, never sent;
// the host's name says in the log whether the host is one that asks for it.
TEST_F(Vst3EditorBridge, KeysThePageHandsBackArePostedToTheHostsWindow) {
  editor.SetHostName("Bitwig Studio 5.1");
  EXPECT_EQ(editor.HostId(), 34);
  ASSERT_TRUE(OpenAndWaitForPageState()) << "the page never got the plug-in's initial state";
  LogCapture log;
  EXPECT_EQ(Evaluate("window.webkit.messageHandlers.tarnwick.postMessage({msg: 'SAMFUI', msgTag: 212, ctrlTag: -1, "
                     "data: btoa(JSON.stringify({type: 'keydown', key: 'a', code: 'KeyA', keyCode: 65, "
                     "ctrlKey: true}))}); 'sent'"),
            "sent");
  XEvent event{};
  ASSERT_TRUE(PumpUntil([&] { return XCheckTypedWindowEvent(windows.display, windows.top, KeyPress, &event) != 0; },
                        30000))
      << "the key never reached the host's window";
  EXPECT_TRUE(event.xkey.send_event);
  EXPECT_EQ(event.xkey.keycode, XKeysymToKeycode(windows.display, XK_a));
  EXPECT_EQ(event.xkey.state & (ControlMask | ShiftMask | Mod1Mask), static_cast<unsigned>(ControlMask));
  EXPECT_EQ(log.Lines("KeyFwd: host="), std::vector<std::string>{"KeyFwd: host=34 mode=post code=KeyA"});
}

// A host may hide its plug-in window and keep the view attached (a close
// button that only hides), or unmap the editor's parent itself. The page
// is then out of sight: WebKit stops drawing it and the plug-in sends it no
// meters, however the sound changes; back in sight it gets every value.
TEST_F(Vst3EditorBridge, AnEditorItsHostHidesDrawsNothingAndIsSentNoLiveValues) {
  ASSERT_TRUE(OpenAndWaitForPageState()) << "the page never got the plug-in's initial state";
  EXPECT_EQ(Evaluate("document.visibilityState"), "visible");
  Evaluate("(function(){ const shown = window.SCVFD; window.__liveValues = 0;"
           " window.SCVFD = (tag, value) => { window.__liveValues++; shown(tag, value); }; return 'counting'; })()");
  const auto playANote = [this] {
    host->AddNoteOn(0, 60, 127);
    host->Render(1024);
    host->AddNoteOff(0, 60);
    host->Render(256);
  };
  for (Window hidden : {windows.top, windows.parent}) {
    XUnmapWindow(windows.display, hidden);
    XSync(windows.display, False);
    ASSERT_TRUE(PumpUntil([&] { return Evaluate("document.visibilityState") == "hidden"; }, 30000))
        << "the page still counts as seen with window " << hidden << " unmapped";
    Evaluate("window.__liveValues = 0");
    playANote();
    for (int tick = 0; tick < 25; ++tick) PumpOnce();
    EXPECT_EQ(Evaluate("String(window.__liveValues)"), "0") << "a hidden page was sent live values";

    XMapWindow(windows.display, hidden);
    XSync(windows.display, False);
    ASSERT_TRUE(PumpUntil([&] { return Evaluate("document.visibilityState") == "visible"; }, 30000));
    EXPECT_TRUE(PumpUntil([&] { return std::stoi(Evaluate("String(window.__liveValues)")) >= 6; }, 30000))
        << "the page back in sight did not get every live value";
  }
}

}  // namespace
}  // namespace tarn::test
