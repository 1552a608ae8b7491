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
  std::thread audio([&] {
    std::vector<double> left(64);
    std::vector<double> right(64);
    for (int block = 0; block <= kBlocks; ++block) host->ProcessBlock(64, left.data(), right.data());
    rendered.store(true, std::memory_order_release);
  });
  while (!rendered.load(std::memory_order_acquire)) plug.OnIdle();
  audio.join();
  plug.OnIdle();

  EXPECT_EQ(editor.lastPortaTime, "SPVFD(96, 1.000000)");
  EXPECT_EQ(editor.lastModWheel, "SCVFD(3, 1.000000)");
  EXPECT_TRUE(plug.ParamChangesOut().Empty());
  EXPECT_TRUE(plug.HostSysExRecords().Empty());
}

}  // namespace
}  // namespace tarn
