#pragma once
// A seeded soak of one plug-in object: what a long session throws at it,
// drawn block by block from one seed, so that a run can be repeated exactly.
// Every block carries automation (one to four parameters from the whole
// table: voice values, volumes, tuning, effect types and values, bypasses,
// Analog Out, polyphony; now and then one of them anew every block for half
// a second to three seconds) and often notes, controllers, pitch bend, channel
// pressure and program changes on MIDI channels 1..8; now and then a
// System Exclusive bulk (a voice, a Performance, a bank of 32 voices). The
// UI side's work runs between blocks: the idle handler every 20 ms of
// audio, as a host's timer runs it, and at random Performance and Single
// selections, preset steps, state saves and restores of a saved state.
//
// The caller renders each block (host.ProcessBlock) inside its `play`
// callback, so that it can time or look at that call alone; the soak keeps
// the output's peak.
//
// The stated bound: no output sample past kSoakPeakBound (60 dB above full
// scale). The script's settings stay within their ranges, so what it plays
// is loud at times (volumes and gains of the effects at their highest) but
// bounded; a filter that runs away passes the bound within a second.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "bench/EventScenarios.h"
#include "core/plugin/HeadlessHost.h"
#include "core/plugin/ParameterTable.h"
#include "patch/InitPerformances.h"
#include "patch/Tx81zMessages.h"
#include "patch/Tx81zPerformancePacking.h"
#include "patch/Tx81zVoicePacking.h"
#include "patch/VoiceParams.h"

namespace tarn::soak {

inline constexpr double kSoakPeakBound = 1000.0;

// What one block of the soak carried, to name what its longest render calls
// had to do.
struct BlockContent {
  enum class UiAction : uint8_t { kNone, kPerformance, kSingle, kSave, kRestore, kPresetStep };
  int64_t frame = 0;
  uint8_t params = 0;  // automation points
  uint8_t notes = 0;   // note-ons and note-offs
  uint8_t controllers = 0;
  uint8_t otherMidi = 0;  // pitch bend, pressure, program changes
  int8_t bulk = -1;  // 0 a voice, 1 a Performance, 2 a bank of 32 voices
  bool idleHandler = false;  // the idle handler ran before the block
  UiAction ui = UiAction::kNone;
};

// The draws: the same on every standard library (splitmix64).
class Draw {
 public:
  explicit Draw(uint64_t seed) : mState(seed) {}
  uint64_t Next() {
    uint64_t z = (mState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // lo..hi, both included.
  int Int(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint64_t>(hi - lo + 1)); }
  double Unit() { return static_cast<double>(Next() >> 11) / 9007199254740992.0; }
  bool OneIn(int n) { return Next() % static_cast<uint64_t>(n) == 0; }

 private:
  uint64_t mState;
};

class Soak {
 public:
  static constexpr double kIdleSeconds = 0.02;

  Soak(uint64_t seed, double rate, int block, const InstanceInfo& info = {})
      : mDraw(seed), mRate(rate), mBlock(block), mInfo(info) {
    mHost = std::make_unique<HeadlessHost>(mInfo);
    mHost->Reset(mRate, mBlock);
    mLeft.resize(static_cast<std::size_t>(mBlock));
    mRight.resize(static_cast<std::size_t>(mBlock));
    for (int row = 0; row < kInitPerformanceCount; ++row) {
      mPerformances[static_cast<std::size_t>(row)] =
          scenarios::detail::InitPerformanceAt(InitPerformanceTable()[static_cast<std::size_t>(row)].path);
    }
  }

  HeadlessHost& Host() { return *mHost; }
  double Peak() const { return mPeak; }
  // Whether a sample was not a finite number.
  bool NotFinite() const { return mNotFinite; }
  int64_t Frames() const { return mHost->Position(); }
  // What the block last rendered carried (and what ran before it).
  const BlockContent& LastBlock() const { return mContent; }

  // One block: the UI side's work, the block's events, then play(host,
  // left, right), which must render mBlock frames.
  template <typename Play>
  void Block(Play&& play) {
    mContent = BlockContent{};
    mContent.frame = mHost->Position();
    UiWork();
    AddBlockEvents();
    play(*mHost, mLeft.data(), mRight.data());
    for (int i = 0; i < mBlock; ++i) {
      const double magnitude = std::max(std::abs(mLeft[static_cast<std::size_t>(i)]),
                                        std::abs(mRight[static_cast<std::size_t>(i)]));
      if (!std::isfinite(magnitude)) mNotFinite = true;
      mPeak = std::max(mPeak, magnitude);
    }
  }

  // Renders blocks until `seconds` of audio have passed.
  template <typename Play>
  void Run(double seconds, Play&& play) {
    const auto end = static_cast<int64_t>(seconds * mRate);
    while (mHost->Position() < end) Block(play);
  }

 private:
  // A value within the parameter's range: whole numbers for the voice
  // values and the choices, any value for the rest.
  double ParamValue(int index) {
    const ParamInfo& info = GetParamInfo(index);
    if (info.isEnum || index < param::kVoiceParamCount) {
      return mDraw.Int(static_cast<int>(info.minimum), static_cast<int>(info.maximum));
    }
    return info.minimum + mDraw.Unit() * (info.maximum - info.minimum);
  }

  // Mostly effect settings; the voice, the volumes and the rest of the
  // table besides the controller map.
  int AutomatedParam() {
    const int kind = mDraw.Int(0, 9);
    if (kind < 6) return param::kFirstEffectSlot + mDraw.Int(0, param::kEffectSlotCount * param::kEffectSlotStride - 1);
    if (kind < 9) return mDraw.Int(0, param::kVoiceParamCount - 1);
    return mDraw.Int(param::kMasterVolume, param::kPolyphony);
  }

  void AddBlockEvents() {
    HeadlessHost& host = *mHost;
    const int64_t start = host.Position();
    auto at = [&] { return start + mDraw.Int(0, mBlock - 1); };
    for (int n = mDraw.Int(1, 4); n > 0; --n) {
      const int index = AutomatedParam();
      host.AddParamChange(at(), index, ParamValue(index));
      Count(mContent.params);
    }
    // Now and then one setting moves every block for a while, as an
    // automation lane drawn in steps does.
    if (mLaneBlocks == 0 && mDraw.OneIn(200)) {
      mLaneParam = mDraw.OneIn(5) ? AutomatedParam()
                                  : param::EffectValueParam(mDraw.Int(0, param::kEffectSlotCount - 1), mDraw.Int(0, 7));
      mLaneBlocks = static_cast<int>(mDraw.Int(5, 30) * 0.1 * mRate / mBlock);
    }
    if (mLaneBlocks > 0) {
      --mLaneBlocks;
      host.AddParamChange(start, mLaneParam, ParamValue(mLaneParam));
      Count(mContent.params);
    }
    if (mDraw.OneIn(3)) {
      for (int n = mDraw.Int(1, 8); n > 0; --n) {
        const int channel = mDraw.Int(0, 7);
        const int kind = mDraw.Int(0, 19);
        if (kind < 8) {
          host.AddNoteOn(at(), mDraw.Int(24, 108), mDraw.Int(1, 127), channel);
          Count(mContent.notes);
        } else if (kind < 15) {
          host.AddNoteOff(at(), mDraw.Int(24, 108), channel);
          Count(mContent.notes);
        } else if (kind < 17) {
          static constexpr std::array<int, 10> kControllers = {1, 2, 4, 5, 7, 10, 64, 65, 123, 74};
          host.AddControlChange(at(), kControllers[static_cast<std::size_t>(mDraw.Int(0, 9))], mDraw.Int(0, 127),
                                channel);
          Count(mContent.controllers);
        } else if (kind == 17) {
          host.AddMidi(at(), static_cast<uint8_t>(0xE0 | channel), static_cast<uint8_t>(mDraw.Int(0, 127)),
                       static_cast<uint8_t>(mDraw.Int(0, 127)));
        } else if (kind == 18) {
          host.AddMidi(at(), static_cast<uint8_t>(0xD0 | channel), static_cast<uint8_t>(mDraw.Int(0, 127)), 0);
        } else {
          host.AddMidi(at(), static_cast<uint8_t>(0xC0 | channel), static_cast<uint8_t>(mDraw.Int(0, 127)), 0);
        }
        if (kind >= 17) Count(mContent.otherMidi);
      }
    }
    if (mDraw.OneIn(400)) host.AddSysEx(at(), BulkMessage());
  }

  VoiceParams RandomVoice() {
    VoiceParams voice;
    for (int i = 0; i < kVoiceParamCount; ++i) {
      voice.values[static_cast<std::size_t>(i)] = mDraw.Int(VoiceParamMin(i), VoiceParamMax(i));
    }
    return voice;
  }

  std::vector<uint8_t> BulkMessage() {
    const int kind = mDraw.Int(0, 2);
    mContent.bulk = static_cast<int8_t>(kind);
    if (kind == 0) {
      std::array<uint8_t, kVcedSize> vced{};
      std::array<uint8_t, kAcedSize> aced{};
      EncodeVcedAced(RandomVoice(), "SOAK", vced, aced);
      return BuildVcedBulk(0, vced);
    }
    if (kind == 1) {
      std::array<uint8_t, kPcedSize> pced{};
      Performance performance = mPerformances[static_cast<std::size_t>(mDraw.Int(0, kInitPerformanceCount - 1))];
      EncodePced(PerformanceCommonForHardware(performance), pced);
      return BuildPcedBulk(0, pced);
    }
    std::array<VoiceParams, kVmemVoiceCount> voices;
    for (VoiceParams& voice : voices) voice = RandomVoice();
    std::array<std::string_view, kVmemVoiceCount> names;
    names.fill("SOAK");
    std::array<uint8_t, kVmemImageSize> vmem{};
    EncodeVmemImage(voices, names, vmem);
    return BuildVmemBulk(0, vmem);
  }

  void UiWork() {
    Tarnwick& plug = mHost->Plug();
    if (mHost->Position() >= mNextIdle) {
      plug.OnIdle();
      mContent.idleHandler = true;
      mNextIdle = mHost->Position() + static_cast<int64_t>(kIdleSeconds * mRate);
    }
    switch (mDraw.Int(0, 1999)) {
      case 0: {
        // A Performance with the parts' voices drawn anew.
        Performance performance = mPerformances[static_cast<std::size_t>(mDraw.Int(0, kInitPerformanceCount - 1))];
        for (VoiceParams& voice : performance.partVoices) {
          if (mDraw.OneIn(2)) voice = RandomVoice();
        }
        scenarios::detail::SelectPerformance(plug, performance);
        mContent.ui = BlockContent::UiAction::kPerformance;
        break;
      }
      case 1:
        scenarios::detail::SelectSingleVoice(plug);
        mContent.ui = BlockContent::UiAction::kSingle;
        break;
      case 2:
        plug.SerializeState(mSaved);
        mContent.ui = BlockContent::UiAction::kSave;
        break;
      case 3:
        if (!mSaved.empty()) {
          plug.UnserializeState(mSaved, 0);
          mContent.ui = BlockContent::UiAction::kRestore;
        }
        break;
      case 4:
        plug.PresetSteps().Push(mDraw.OneIn(2) ? 1 : -1);
        mContent.ui = BlockContent::UiAction::kPresetStep;
        break;
      default:
        break;
    }
  }

  static void Count(uint8_t& counter) {
    if (counter < 255) ++counter;
  }

  Draw mDraw;
  BlockContent mContent;
  double mRate;
  int mBlock;
  InstanceInfo mInfo;
  std::unique_ptr<HeadlessHost> mHost;
  std::vector<double> mLeft;
  std::vector<double> mRight;
  std::array<Performance, kInitPerformanceCount> mPerformances;
  std::vector<uint8_t> mSaved;
  int64_t mNextIdle = 0;
  int mLaneParam = 0;
  int mLaneBlocks = 0;
  double mPeak = 0.0;
  bool mNotFinite = false;
};

}  // namespace tarn::soak
