#pragma once
// What the instrument holds and plays that the unit's answers to the link
// must leave alone: the Single voice with an unsaved edit, the Performance
// (a republished one has a new generation), this side's copy of the unit's
// banks, and notes held down. Looked at after every idle tick of the rig,
// so that a change undone later is seen too; the sound is checked at the
// end (a cut note stays silent).
#include <array>
#include <mutex>
#include <string>
#include <vector>

#include "tests/plugin/LinkedUnitRig.h"
#include "tests/plugin/PluginTestSupport.h"

namespace tarn::test {

class InstrumentWatch {
 public:
  static constexpr int kEditedParam = 4;  // op1 coarse, an edit not saved anywhere
  static constexpr double kEditedValue = 7.0;
  static constexpr int kHeldNotes[] = {60, 64, 67};

  // The Single's edit is made by the host before the link's ports open
  // (so that it is not mirrored), and notes are held; then the watch starts.
  static void EditAndHold(LinkedUnitRig& rig) {
    rig.host->AddParamChange(rig.host->Position(), kEditedParam, kEditedValue);
    for (const int note : kHeldNotes) rig.host->AddNoteOn(rig.host->Position(), note, 100);
    rig.host->Render(4096);
  }

  explicit InstrumentWatch(LinkedUnitRig& rig) : mRig(rig), mLast(Look()) {
    mRig.afterTick = [this] { Tick(); };
  }
  ~InstrumentWatch() { mRig.afterTick = nullptr; }
  InstrumentWatch(const InstrumentWatch&) = delete;
  InstrumentWatch& operator=(const InstrumentWatch&) = delete;

  // What changed, one line a change, with the rig's time.
  const std::vector<std::string>& Changes() const { return mChanges; }
  int Count(const std::string& what) const {
    int count = 0;
    for (const std::string& change : mChanges) count += change.find(what) != std::string::npos;
    return count;
  }
  // How loud the held notes still sound, after a second: a cut requested
  // meanwhile is served by the render loop now, and a released note has
  // died away by then.
  double Peak() {
    const StereoBuffer audio = mRig.host->Render(48000);
    return test::Peak(audio, audio.Frames() - 4800);
  }
  bool EditKept() { return mRig.Plug().Params().At(kEditedParam).Value() == kEditedValue; }

 private:
  struct Seen {
    std::array<double, 104> voice{};
    uint64_t generation = 0;
    bool performanceActive = false;
    VmemBank vmem;
    PmemBank pmem;
  };

  Seen Look() {
    Seen seen;
    Tarnwick& plug = mRig.Plug();
    for (std::size_t i = 0; i < seen.voice.size(); ++i) seen.voice[i] = plug.Params().At(static_cast<int>(i)).Value();
    std::lock_guard<std::mutex> lock(plug.StateMutex());
    seen.generation = plug.PerformanceUi().mPendingGeneration;
    seen.performanceActive = plug.PerformanceUi().mPendingPerformance.active;
    seen.vmem = plug.EmulatedUnit().mVmemBank;
    seen.pmem = plug.EmulatedUnit().mPmemBank;
    return seen;
  }

  void Tick() {
    Seen now = Look();
    const std::string at = " (at " + std::to_string(mRig.now) + " ms)";
    if (now.voice != mLast.voice) mChanges.push_back("the Single voice changed" + at);
    if (now.generation != mLast.generation || now.performanceActive != mLast.performanceActive) {
      mChanges.push_back("the Performance was replaced" + at);
    }
    if (!(now.vmem == mLast.vmem)) mChanges.push_back("this side's voice bank changed" + at);
    if (!(now.pmem == mLast.pmem)) mChanges.push_back("this side's performance memory changed" + at);
    mLast = std::move(now);
  }

  LinkedUnitRig& mRig;
  Seen mLast;
  std::vector<std::string> mChanges;
};

}  // namespace tarn::test
