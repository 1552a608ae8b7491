// Many instances of the plug-in in one host process, as a host that opens
// a project with several of them: instances made and released from several
// host threads at once while the others process, each with its own audio
// thread and idle thread, their states saved and restored and their
// editors attached and removed; then the module is let go, and loaded and
// used again (run alone, as ctest runs each test, the library is unloaded
// in between). The test script runs it under AddressSanitizer with
// UndefinedBehaviorSanitizer and under ThreadSanitizer, which report any
// fault of memory or threads it meets.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "tests/vst3/Vst3TestSupport.h"

namespace tarn::test {
namespace {

using namespace Steinberg;

constexpr int kHostThreads = 4;
constexpr int kInstancesPerThread = 4;
constexpr int kBlock = 256;
// A window that does not exist: the editor starts its helper, which finds
// no window to show in (or no display at all) and ends.
constexpr uintptr_t kGoneWindow = 0x7ffffe;

// One instance with its host objects and the audio thread that processes it
// until it is released.
class PlayingInstance {
 public:
  explicit PlayingInstance(const vst3host::Vst3Module& module) : mInstance(module, mHost, mHandler) {}
  ~PlayingInstance() { StopAudio(); }

  bool Start(int seed) {
    if (!mInstance.Created() || !mInstance.Setup(48000.0, kBlock)) return false;
    // Notes, a controller and automation for a few seconds of sound, and a
    // voice bulk request the idle handler answers.
    for (int i = 0; i < 64; ++i) {
      mInstance.AddNoteOn(2000 * i, 40 + (i * 7 + seed) % 40, 0.8f, i % 2);
      mInstance.AddNoteOff(2000 * i + 1500, 40 + (i * 7 + seed) % 40, i % 2);
      mInstance.AddParam(2000 * i + 100, 106, ((i + seed) % 5) / 5.0);
    }
    mInstance.AddSysEx(3000, {0xF0, 0x43, 0x20, 0x03, 0xF7});
    mAudio = std::thread([this] {
      std::vector<double> left(kBlock), right(kBlock);
      while (!mStopAudio.load(std::memory_order_acquire)) mInstance.Render(kBlock, kBlock, left.data(), right.data());
    });
    return true;
  }

  // What the host's UI thread does with an instance while it plays (each
  // opening of the editor starts a helper program, which takes a while).
  void UseFromTheUiThread(int round, bool openEditor) {
    Vst::IEditController& controller = *mInstance.Controller();
    controller.setParamNormalized(76, (round % 8) / 7.0);
    controller.setParamNormalized(107, (round % 12) / 11.0);
    controller.setParamNormalized(159, (round % 4) / 3.0);
    const std::vector<uint8_t> saved = mInstance.GetState();
    EXPECT_FALSE(saved.empty());
    EXPECT_EQ(mInstance.SetState(saved), kResultOk);
    if (!openEditor) return;
    IPlugView* view = controller.createView(Vst::ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->attached(reinterpret_cast<void*>(kGoneWindow), kPlatformTypeX11EmbedWindowID), kResultOk);
    ViewRect size;
    EXPECT_EQ(view->getSize(&size), kResultOk);
    EXPECT_EQ(view->removed(), kResultOk);
    view->release();
  }

  void StopAudio() {
    mStopAudio.store(true, std::memory_order_release);
    if (mAudio.joinable()) mAudio.join();
  }

 private:
  vst3host::HostApplication mHost;
  vst3host::ComponentHandler mHandler;
  vst3host::Vst3Instance mInstance;
  std::atomic<bool> mStopAudio{false};
  std::thread mAudio;
};

// Host threads that each open instances one after another, use each while
// the earlier ones play on, then release them newest first; the number of
// instances that started.
int PlayFromSeveralThreads(const vst3host::Vst3Module& module, int instancesPerThread, bool openEditors) {
  std::atomic<int> started{0};
  std::vector<std::thread> hostThreads;
  for (int t = 0; t < kHostThreads; ++t) {
    hostThreads.emplace_back([&, t] {
      std::vector<std::unique_ptr<PlayingInstance>> instances;
      for (int i = 0; i < instancesPerThread; ++i) {
        auto instance = std::make_unique<PlayingInstance>(module);
        if (!instance->Start(t * instancesPerThread + i)) continue;
        ++started;
        for (int round = 0; round < 3; ++round) instance->UseFromTheUiThread(round + i, openEditors && round == 1);
        instances.push_back(std::move(instance));
      }
      for (auto& instance : instances) instance->UseFromTheUiThread(t, false);
      while (!instances.empty()) instances.pop_back();
    });
  }
  for (std::thread& thread : hostThreads) thread.join();
  return started.load();
}

TEST(Vst3ManyInstances, MadeUsedAndReleasedFromSeveralThreadsWhileOthersProcess) {
  Vst3TestFolder();  // the plug-in's files and log go to the test's folder
  {
    const vst3host::Vst3Module module;
    ASSERT_TRUE(module.Loaded()) << module.Error();
    EXPECT_EQ(PlayFromSeveralThreads(module, kInstancesPerThread, true), kHostThreads * kInstancesPerThread);
  }
  const vst3host::Vst3Module again;
  ASSERT_TRUE(again.Loaded()) << again.Error();
  EXPECT_EQ(PlayFromSeveralThreads(again, 1, false), kHostThreads);
}

}  // namespace
}  // namespace tarn::test
