// The idle handler ticks on the UI thread while the audio thread renders and
// fills its rings, meters and display values: nothing races (run it under
// ThreadSanitizer), every ring ends empty, and the editor ends with the last
// value the audio thread set.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "patch/PerformanceEdit.h"
#include "tests/plugin/PluginTestSupport.h"

namespace tarn {
namespace {

class LastScripts final : public EditorMessages {
 public:
  void SendArbitraryMsgFromDelegate(int /*tag*/, int /*size*/, const void* /*data*/) override {}
  void EvaluateJavaScript(const char* script) override {
    const std::string text(script);
    if (text.rfind("SPVFD(96, ", 0) == 0) lastPortaTime = text;
    if (text.rfind("SCVFD(3, ", 0) == 0) lastModWheel = text;
  }
  std::string lastPortaTime;
  std::string lastModWheel;
};

TEST(IdleHandlerTwoThreads, TicksWhileRenderingTakeEverythingTheAudioThreadLeft) {
  auto host = test::MakeHost(48000.0, 64);
  Tarnwick& plug = host->Plug();
  LastScripts editor;
  plug.SetEditorMessages(&editor);
  constexpr int kBlocks = 600;
  for (int block = 0; block < kBlocks; ++block) {
    const int64_t frame = block * 64;
    host->AddControlChange(frame, 5, block % 128);  // "Porta Time", posted to the editor
    host->AddControlChange(frame + 10, 1, (block * 3) % 128);
    host->AddMidi(frame + 20, 0xE0, 0, static_cast<uint8_t>(block % 128));
    if (block % 40 == 0) host->AddNoteOn(frame, 48 + block % 24, 100);
    if (block % 10 == 0) host->AddSysEx(frame + 30, {0xF0, 0x43, 0x10, 0x24, 0x07, static_cast<uint8_t>(block % 100), 0xF7});
  }
  host->AddControlChange(kBlocks * 64, 5, 127);
  host->AddControlChange(kBlocks * 64, 1, 127);

  std::atomic<bool> rendered{false};
  std::atomic<int> idleTicks{0};
  std::thread audio([&] {
    std::vector<double> left(64);
    std::vector<double> right(64);
    // A device hands out a block every 1.3 ms and the idle timer ticks every
    // 20 ms, so the audio thread never runs hundreds of blocks ahead of the
    // idle handler; on a loaded machine this thread could, and the rings
    // (room for 256 changes) would rightly drop what does not fit. Keep
    // at most 64 blocks between two ticks, as a real device would.
    int ticksSeen = idleTicks.load(std::memory_order_acquire);
    for (int block = 0; block <= kBlocks; ++block) {
      if (block % 64 == 63) {
        while (idleTicks.load(std::memory_order_acquire) == ticksSeen) std::this_thread::yield();
        ticksSeen = idleTicks.load(std::memory_order_acquire);
      }
      host->ProcessBlock(64, left.data(), right.data());
    }
    rendered.store(true, std::memory_order_release);
  });
  while (!rendered.load(std::memory_order_acquire)) {
    plug.OnIdle();
    idleTicks.fetch_add(1, std::memory_order_release);
  }
  audio.join();
  plug.OnIdle();

  EXPECT_EQ(editor.lastPortaTime, "SPVFD(96, 1.000000)");
  EXPECT_EQ(editor.lastModWheel, "SCVFD(3, 1.000000)");
  EXPECT_TRUE(plug.ParamChangesOut().Empty());
  EXPECT_TRUE(plug.HostSysExRecords().Empty());
}

// The UI side edits the playing Performance while the audio thread applies
// the edits and sends snapshots back; the idle handler re-bases on them. At
// the end the UI side holds exactly what plays.
TEST(IdleHandlerTwoThreads, PerformanceEditedWhilePlayingEndsAsTheAudioThreadPlaysIt) {
  auto host = test::MakeHost(48000.0, 64);
  Tarnwick& plug = host->Plug();
  {
    PerformancePublishLinks links = plug.PublishLinks();
    ASSERT_TRUE(ReactivateDormantPerformance(plug.StateMutex(), plug.PerformanceUi(), links, plug.EffectParams(),
                                             plug.EffectSnapshots()));
  }
  for (int i = 0; i < 40; ++i) host->AddNoteOn(i * 256, 40 + i, 100);
  std::atomic<bool> editing{true};
  std::atomic<int> blocks{0};
  std::thread audio([&] {
    std::vector<double> left(64);
    std::vector<double> right(64);
    while (editing.load(std::memory_order_acquire) || !plug.EditQueue().Empty()) {
      host->ProcessBlock(64, left.data(), right.data());
      blocks.fetch_add(1, std::memory_order_release);
    }
    host->ProcessBlock(64, left.data(), right.data());
  });
  // Every 200 edits the UI side lets the audio thread take what is queued
  // and finish its block, so that the next tick surely takes a snapshot in:
  // without re-basing, the journal (256 edits) would fill and refuse edits.
  const auto letAudioCatchUp = [&] {
    while (!plug.EditQueue().Empty()) std::this_thread::yield();
    const int seen = blocks.load(std::memory_order_acquire);
    while (blocks.load(std::memory_order_acquire) <= seen) std::this_thread::yield();
  };
  int accepted = 0;
  for (int round = 0; round < 2000; ++round) {
    PerformanceEdit edit;
    edit.kind = static_cast<int32_t>(round % 3 == 0 ? PerformanceEditKind::Pan : PerformanceEditKind::Volume);
    edit.part = round % 8;
    edit.value = round % 100;
    accepted += plug.QueuePerformanceEdit(edit, "") == PerformanceEditPushResult::Accepted;
    if (round % 8 == 0) plug.OnIdle();
    if (round % 200 == 199) letAudioCatchUp();
  }
  editing.store(false, std::memory_order_release);
  audio.join();
  plug.OnIdle();

  EXPECT_EQ(accepted, 2000);
  std::lock_guard<std::mutex> lock(plug.StateMutex());
  EXPECT_TRUE(plug.PerformanceModeActive());
  EXPECT_EQ(plug.PerformanceUi().mPendingPerformance.performance, plug.Playback().Active());
}

}  // namespace
}  // namespace tarn
