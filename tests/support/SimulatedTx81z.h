#pragma once
// A TX81Z for tests, running in-process on a fake MIDI system: it reads what
// was sent to its port, answers dump requests with bulks built by patch/'s
// builders (so checksums are the unit's), switches between single and
// performance mode on a PLAY press (after the SINGLE key PLAY plays the
// voice) or on Program Change 128 (through its program change table) and
// announces the new mode as the unit does (a PCED bulk, or an ACED and a
// VCED bulk). It keeps its 32-voice memory, its performance memory, its
// program change table, effect and micro-tune data (all take bulks; all but
// the program change table refuse them while memory protect is on), and
// loads a voice of its memory into the edit buffer on Program Change 128 in
// single mode.
// Answers leave after a delay in the test's simulated time and take their
// time on the wire. Faults are
// switched on by field, and so is the echo, which sends everything the unit
// hears straight back. The wire's own faults are drawn from a seeded
// generator, so that a run can be repeated: any message, to the unit or
// from it, is lost or arrives twice with a given probability, and an answer
// may leave late (holding up the ones after it, as on a cable). A test can
// also aim a fault at chosen messages (wireFault: lost, doubled with the
// second copy arriving late, or late, even past what the unit says after
// it), and let a press that arrives twice press the key twice
// (doubledPressCounts), and have the user dump a bulk from the panel
// (DumpFromPanel).

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

#include "patch/Performance.h"
#include "patch/SysExClassifier.h"
#include "patch/Tx81zFormats.h"
#include "patch/Tx81zMessages.h"
#include "patch/Tx81zPerformancePacking.h"
#include "patch/Tx81zTablePacking.h"
#include "patch/Tx81zVoicePacking.h"
#include "patch/VoiceFile.h"
#include "platform/fakes/FakeMidiPorts.h"

namespace tarn::test {

class SimulatedTx81z {
 public:
  enum class Mode { kSingle, kPerformance };

  // The unit reads what is sent to outPort and answers on inPort.
  SimulatedTx81z(platform::FakeMidiSystem& system, std::string outPort, std::string inPort)
      : mSystem(system), mOutPort(std::move(outPort)), mInPort(std::move(inPort)) {
    for (std::size_t i = 0; i < mVced.size(); ++i) mVced[i] = static_cast<uint8_t>(i % 32);
    for (std::size_t i = 0; i < mPced.size(); ++i) mPced[i] = static_cast<uint8_t>(i % 16);
    std::array<VoiceParams, kVmemVoiceCount> voices;
    std::array<std::string, kVmemVoiceCount> names;
    std::array<std::string_view, kVmemVoiceCount> views;
    for (std::size_t i = 0; i < kVmemVoiceCount; ++i) {
      voices[i] = MemoryVoice(static_cast<int>(i));
      names[i] = "SIM " + std::to_string(i + 1);
      views[i] = names[i];
    }
    EncodeVmemImage(voices, views, vmem);
    PerformanceCommon common;
    for (std::size_t i = 0; i < kPmemEntryCount; ++i) {
      common.parts[0].maxNotes = 8;
      common.parts[0].voiceNumber = static_cast<uint8_t>(i);
      EncodePmemEntry(common, std::span<uint8_t, kPmemEntrySize>(pmem.data() + i * kPmemEntrySize, kPmemEntrySize));
    }
    for (int i = 0; i < kProgramTableSize; ++i) programTable[i] = static_cast<uint8_t>(i);
    EffectDataToSysEx(EffectData{}, effect);
    for (std::size_t i = 0; i < octaveTune.size(); i += 2) octaveTune[i] = static_cast<uint8_t>(60 + i / 2);
    for (std::size_t i = 0; i < fullTune.size(); i += 2) fullTune[i] = static_cast<uint8_t>(std::clamp<int>(i / 2, 13, 108));
  }

  // The voice the unit holds in memory slot i (0..31); the preset banks'
  // voices (32..159) are made the same way.
  static VoiceParams MemoryVoice(int i) {
    return ReadVoiceJson({{"op1.attack_rate", i % 32}, {"op2.attack_rate", i / 32}});
  }

  // The edit buffers as the unit holds them.
  const std::array<uint8_t, kVcedSize>& Vced() const { return mVced; }
  const std::array<uint8_t, kAcedSize>& Aced() const { return mAced; }
  const std::array<uint8_t, kPcedSize>& Pced() const { return mPced; }
  void SetPced(const PerformanceCommon& common) { EncodePced(common, mPced); }

  // The unit's state.
  int basicChannel = 0;  // 0..15, 16 = omni (answers on every channel, SYS setup says 16)
  Mode mode = Mode::kSingle;
  bool memoryProtect = true;
  int masterTune = 0;  // -64..63
  bool programChangeSwitchCom = false;
  int programTable128 = 0;  // 160 = PF01, else a voice
  // The memories and tables, as the unit sends them (entry 128 of the
  // program table is programTable128).
  std::array<uint8_t, kVmemImageSize> vmem{};
  std::array<uint8_t, kPmemImageSize> pmem{};
  std::array<uint8_t, kProgramTableSize> programTable{};
  std::array<uint8_t, kEffectBlockSize> effect{};
  std::array<uint8_t, kMicroTuneOctaveDataSize> octaveTune{};
  std::array<uint8_t, kMicroTuneFullDataSize> fullTune{};
  int bulksRefused = 0;  // memory bulks refused while memory protect was on

  // Faults.
  bool answersNothing = false;           // hears everything, says nothing
  int64_t answerDelayMs = 20;            // from hearing the request to the answer's first byte on the wire
  bool wrongChecksum = false;            // every bulk leaves with its checksum off by one
  int answersLeft = -1;                  // stops answering after this many answers (-1: never)
  bool echoes = false;                   // sends every message it hears straight back, before any answer
  // Memory protect stuck on: every memory bulk is refused without a word and
  // system parameter 8 does not switch it off.
  bool memoryProtectStuck = false;

  // The wire's faults, each drawn per message in either direction.
  double lossRate = 0.0;      // the message never arrives
  double doublingRate = 0.0;  // it arrives twice
  double lateRate = 0.0;      // an answer leaves lateByMs later than it would
  int64_t lateByMs = 0;
  void Seed(uint32_t seed) { mRandom.seed(seed); }
  // Aimed faults, asked for every message before the seeded draw.
  enum class Leg { kToUnit, kAnswer, kAnnouncement };  // heard; a reply to a request; said unasked
  struct WireFault {
    int copies = -1;       // 0 lost, 1, 2 doubled; -1 leaves it to the draw
    // An answer or announcement leaves this much later; a message to the
    // unit that arrives twice has its second copy arrive this much later.
    int64_t lateByMs = 0;
    // The late answer or announcement does not hold up what the unit says
    // after it: the unit sends it once it is done with what it heard next.
    bool overtaken = false;
  };
  std::function<WireFault(const std::vector<uint8_t>& bytes, Leg leg)> wireFault;
  // A remote key's press that arrives while the key is down presses it
  // again (a doubled press is two presses), as some units take it.
  bool doubledPressCounts = false;
  int lost = 0;     // messages the wire lost so far
  int doubled = 0;  // messages it doubled
  int64_t bytesAnswered = 0;  // what the unit put on the wire (doubled copies too)

  // What it heard, every message in order.
  std::vector<std::vector<uint8_t>> heard;

  // Reads what was sent since the last call and delivers the answers whose
  // time has come.
  void Step(int64_t nowMs) {
    for (; mSeen < mSystem.sent.size(); ++mSeen) {
      if (mSystem.sent[mSeen].port != mOutPort) continue;
      // Copied: the sent list may grow while the unit hears (its echo).
      const std::vector<uint8_t> bytes = mSystem.sent[mSeen].bytes;
      const WireFault aimed = Aimed(bytes, Leg::kToUnit);
      const int copies = CopiesOnTheWire(aimed.copies);
      for (int i = 0; i < copies; ++i) {
        if (i > 0 && aimed.lateByMs > 0) {
          mLateCopies.push_back({nowMs + aimed.lateByMs, bytes, 1});
        } else {
          Hear(bytes, nowMs);
        }
      }
    }
    while (!mLateCopies.empty() && mLateCopies.front().dueMs <= nowMs) {
      const std::vector<uint8_t> bytes = std::move(mLateCopies.front().bytes);
      mLateCopies.pop_front();
      Hear(bytes, nowMs);
    }
    for (std::deque<Pending>* queue : {&mPending, &mOvertaken}) {
      while (!queue->empty() && queue->front().dueMs <= nowMs) {
        const int copies = CopiesOnTheWire(queue->front().copies);
        for (int i = 0; i < copies; ++i) {
          bytesAnswered += static_cast<int64_t>(queue->front().bytes.size());
          mSystem.Deliver(mInPort, queue->front().bytes);
        }
        queue->pop_front();
      }
    }
  }

  bool HasPendingAnswers() const { return !mPending.empty() || !mOvertaken.empty(); }
  // A second copy of a message to the unit is still on its way.
  bool HasLateCopies() const { return !mLateCopies.empty(); }

  // A dump the user starts from the unit's panel: a bulk sent of its own
  // accord, on the wire after what the unit is already sending.
  void DumpFromPanel(std::vector<uint8_t> bytes, int64_t nowMs) {
    Answer(std::move(bytes), nowMs, Leg::kAnnouncement);
  }

 private:
  struct Pending {
    int64_t dueMs;
    std::vector<uint8_t> bytes;
    int copies;  // aimed, or -1
  };

  WireFault Aimed(const std::vector<uint8_t>& bytes, Leg leg) const {
    return wireFault ? wireFault(bytes, leg) : WireFault{};
  }

  // 0 lost, 1, or 2 doubled: aimed, else drawn.
  int CopiesOnTheWire(int aimed) {
    if (aimed >= 0) {
      lost += aimed == 0;
      doubled += aimed > 1;
      return aimed;
    }
    if (lossRate <= 0.0 && doublingRate <= 0.0) return 1;
    const double draw = Draw();
    if (draw < lossRate) {
      ++lost;
      return 0;
    }
    if (draw < lossRate + doublingRate) {
      ++doubled;
      return 2;
    }
    return 1;
  }
  // Uniform in [0, 1), the same sequence for the same seed everywhere.
  double Draw() { return static_cast<double>(mRandom()) / 4294967296.0; }

  bool OnMyChannel(int channel) const { return basicChannel > 15 || channel == basicChannel; }
  int AnswerChannel() const { return basicChannel > 15 ? 0 : basicChannel; }

  void Answer(std::vector<uint8_t> bytes, int64_t nowMs, Leg leg = Leg::kAnswer) {
    if (answersNothing || answersLeft == 0) return;
    if (answersLeft > 0) --answersLeft;
    const SysExMessageInfo info = ClassifySysEx(bytes.data(), bytes.size());
    if (wrongChecksum && info.data != nullptr && bytes.size() >= 3) bytes[bytes.size() - 2] ^= 0x01;
    const WireFault aimed = Aimed(bytes, leg);
    int64_t delay = answerDelayMs + aimed.lateByMs;
    if (lateRate > 0.0 && Draw() < lateRate) delay += lateByMs;
    // It begins once the unit has it ready and the answer before it has
    // left, and it has arrived when its last byte has (31,250 baud, 10 bits
    // a byte).
    const int64_t wireMs = (static_cast<int64_t>(bytes.size()) * 8 + 24) / 25;
    if (aimed.overtaken) {
      const auto sooner = [](const Pending& a, const Pending& b) { return a.dueMs < b.dueMs; };
      const Pending late{nowMs + delay + wireMs, std::move(bytes), aimed.copies};
      mOvertaken.insert(std::upper_bound(mOvertaken.begin(), mOvertaken.end(), late, sooner), late);
      return;
    }
    const int64_t start = std::max(nowMs + delay, mPending.empty() ? nowMs : mPending.back().dueMs);
    mPending.push_back({start + wireMs, std::move(bytes), aimed.copies});
  }

  void AnnounceMode(int64_t nowMs) {
    if (mode == Mode::kPerformance) {
      Answer(BuildPcedBulk(AnswerChannel(), mPced), nowMs, Leg::kAnnouncement);
    } else {
      Answer(BuildAcedBulk(AnswerChannel(), mAced), nowMs, Leg::kAnnouncement);
      Answer(BuildVcedBulk(AnswerChannel(), mVced), nowMs, Leg::kAnnouncement);
    }
  }

  // A system-level change takes the unit out of whatever it showed into
  // single mode, which it announces.
  void DropToSingleMode(int64_t nowMs) {
    mode = Mode::kSingle;
    AnnounceMode(nowMs);
  }

  std::array<uint8_t, kSystemSetupSize> SystemSetupData() const {
    std::array<uint8_t, kSystemSetupSize> data{};
    data[0] = static_cast<uint8_t>(masterTune + 64);
    data[1] = static_cast<uint8_t>(basicChannel);
    data[3] = programChangeSwitchCom ? 1 : 0;
    data[7] = 1;  // Exclusive on: the unit answers
    data[8] = memoryProtect || memoryProtectStuck ? 1 : 0;
    return data;
  }

  // Program Change 128 in single mode recalls the voice entry 128 names.
  void RecallVoice() {
    const int number = programTable128 % 160;
    VoiceParams voice = MemoryVoice(number);
    std::string name = "PRESET " + std::to_string(number);
    if (number < static_cast<int>(kVmemVoiceCount)) {
      DecodeVmemVoice(vmem.data() + number * kVmemVoiceSize, kVmemVoiceSize, voice);
      name = std::string(reinterpret_cast<const char*>(vmem.data()) + number * kVmemVoiceSize + kVmemNameOffset, 10);
    }
    EncodeVcedAced(voice, name, mVced, mAced);
  }

  template <std::size_t N>
  void StoreUnlessProtected(std::array<uint8_t, N>& memory, const uint8_t* data) {
    if (memoryProtect || memoryProtectStuck) {
      ++bulksRefused;
      return;
    }
    std::copy(data, data + N, memory.begin());
  }

  // 128 pairs {value >> 7, value & 7F}; entry 128 is programTable128.
  void StoreProgramTable(const uint8_t* data) {
    for (int i = 0; i < kProgramTableSize; ++i) {
      programTable[i] = static_cast<uint8_t>(data[2 * i] * 128 + data[2 * i + 1]);
    }
    programTable128 = programTable[kProgramTableSize - 1];
  }

  void Hear(const std::vector<uint8_t>& bytes, int64_t nowMs) {
    heard.push_back(bytes);
    if (echoes) mSystem.Deliver(mInPort, bytes);
    if (bytes.size() == 2 && (bytes[0] & 0xF0) == 0xC0) {
      if (OnMyChannel(bytes[0] & 0x0F) && programChangeSwitchCom && bytes[1] == 0x7F) {
        mode = programTable128 == 160 ? Mode::kPerformance : Mode::kSingle;
        if (mode == Mode::kSingle) RecallVoice();
        AnnounceMode(nowMs);
      }
      return;
    }
    if (bytes.size() < 5 || bytes[0] != 0xF0 || bytes[1] != 0x43) return;
    const int group = bytes[2] >> 4;
    const int channel = bytes[2] & 0x0F;
    if (!OnMyChannel(channel)) return;
    if (group == 2) {
      HearRequest(bytes, nowMs);
      return;
    }
    const bool systemLevel = group == 1 && bytes.size() >= 8 && bytes[3] == 0x10 &&
                             (bytes[4] == 0x7B || bytes[4] == 0x7D || bytes[4] == 0x7E || bytes[4] == 0x7F);
    if (systemLevel && bytes[4] == 0x7B && bytes[5] == 0) masterTune = bytes[6] - 64;  // SYS TUNE
    const SysExMessageInfo info = ClassifySysEx(bytes.data(), bytes.size());
    if (systemLevel) DropToSingleMode(nowMs);
    switch (info.kind) {
      case SysExKind::kRemoteSwitch: {
        // A key already held down is not pressed again by a second press
        // message (one that arrived twice); its release lets it go.
        const bool wasDown = std::exchange(mKeyDown[info.address & 0x7F], info.value != 0);
        if (info.value != 0 && wasDown && !doubledPressCounts) break;
        // The SINGLE (voice) key leaves play mode for the voice; PLAY then
        // plays that voice. From play mode PLAY flips between single and
        // performance. Each is announced when PLAY is pressed.
        if (info.address == 0x43 && info.value != 0) {
          mode = Mode::kSingle;
          mOutOfPlay = true;
        }
        if (info.address == 0x44 && info.value != 0) {
          if (!std::exchange(mOutOfPlay, false)) mode = mode == Mode::kSingle ? Mode::kPerformance : Mode::kSingle;
          AnnounceMode(nowMs);
        }
        break;
      }
      case SysExKind::kSystemParam:
        if (info.address == 8) memoryProtect = info.value != 0 || memoryProtectStuck;
        if (info.address == 3) programChangeSwitchCom = info.value == 1;
        break;
      case SysExKind::kProgramTableEntry:
        if (info.address == 127) programTable128 = info.value;
        break;
      case SysExKind::kAcedBulk:
        if (info.checksumOk) std::copy_n(info.data, kAcedSize, mAced.begin());
        break;
      case SysExKind::kVcedBulk:
        if (info.checksumOk) std::copy_n(info.data, kVcedSize, mVced.begin());
        break;
      case SysExKind::kPcedBulk:
        if (info.checksumOk) std::copy_n(info.data, kPcedSize, mPced.begin());
        break;
      case SysExKind::kVmemBulk:
        if (info.checksumOk) StoreUnlessProtected(vmem, info.data);
        break;
      case SysExKind::kPmemBulk:
        if (info.checksumOk) StoreUnlessProtected(pmem, info.data);
        break;
      case SysExKind::kProgramTableBulk:  // taken whatever memory protect says
        if (info.checksumOk) StoreProgramTable(info.data);
        break;
      case SysExKind::kEffectBulk:
        if (info.checksumOk) StoreUnlessProtected(effect, info.data);
        break;
      case SysExKind::kMicroTuneOctaveBulk:
        if (info.checksumOk) StoreUnlessProtected(octaveTune, info.data);
        break;
      case SysExKind::kMicroTuneFullBulk:
        if (info.checksumOk) StoreUnlessProtected(fullTune, info.data);
        break;
      default:
        break;
    }
  }

  void HearRequest(const std::vector<uint8_t>& bytes, int64_t nowMs) {
    if (bytes.size() == 15 && bytes[3] == 0x7E) {
      const std::string_view header(reinterpret_cast<const char*>(bytes.data() + 4), 10);
      if (header == kSystemSetupHeader) {
        const auto data = SystemSetupData();
        Answer(BuildUniversalBulk(AnswerChannel(), kSystemSetupHeader, data), nowMs);
      } else if (header == "LM  8976PE") {
        Answer(BuildPcedBulk(AnswerChannel(), mPced), nowMs);
      } else if (header == kAcedHeader) {  // the unit sends the whole voice edit buffer
        Answer(BuildAcedBulk(AnswerChannel(), mAced), nowMs);
        Answer(BuildVcedBulk(AnswerChannel(), mVced), nowMs);
      } else if (header == kProgramTableHeader) {
        std::array<uint8_t, kProgramTableSize> table = programTable;
        table[127] = static_cast<uint8_t>(programTable128);
        std::array<uint8_t, kProgramTableDataSize> data{};
        EncodeProgramTable(table, data);
        Answer(BuildUniversalBulk(AnswerChannel(), kProgramTableHeader, data), nowMs);
      } else if (header == kEffectHeader) {
        Answer(BuildUniversalBulk(AnswerChannel(), kEffectHeader, effect), nowMs);
      } else if (header == kMicroTuneOctaveHeader) {
        Answer(BuildUniversalBulk(AnswerChannel(), kMicroTuneOctaveHeader, octaveTune), nowMs);
      } else if (header == kMicroTuneFullHeader) {
        Answer(BuildUniversalBulk(AnswerChannel(), kMicroTuneFullHeader, fullTune), nowMs);
      } else if (header == kPmemHeader) {
        Answer(BuildPmemBulk(AnswerChannel(), pmem), nowMs);
      }
      return;
    }
    if (bytes.size() == 5 && bytes[3] == 0x03) {  // the voice edit buffer: ACED then VCED
      Answer(BuildAcedBulk(AnswerChannel(), mAced), nowMs);
      Answer(BuildVcedBulk(AnswerChannel(), mVced), nowMs);
    }
    if (bytes.size() == 5 && bytes[3] == 0x04) Answer(BuildVmemBulk(AnswerChannel(), vmem), nowMs);
  }

  platform::FakeMidiSystem& mSystem;
  std::string mOutPort;
  std::string mInPort;
  std::size_t mSeen = 0;
  std::deque<Pending> mPending;
  std::deque<Pending> mLateCopies;  // second copies of messages to the unit, still on their way
  std::deque<Pending> mOvertaken;   // late answers that do not hold up the others, in order of their time
  std::array<uint8_t, kVcedSize> mVced{};
  std::array<uint8_t, kAcedSize> mAced{};
  std::array<uint8_t, kPcedSize> mPced{};
  bool mOutOfPlay = false;  // the SINGLE key was pressed, PLAY not yet
  std::array<bool, 128> mKeyDown{};
  std::mt19937 mRandom{1};
};

}  // namespace tarn::test
