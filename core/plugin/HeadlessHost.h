#pragma once
// A host without audio or MIDI devices, for tests, benchmarks and the render
// tool: it creates the plug-in through MakePlug, resets it at a chosen rate
// and block size, feeds timed MIDI, System Exclusive and parameter changes,
// and processes blocks exactly as a plug-in host does (the block's messages
// first, with their sample offsets, then ProcessBlock).
//
// Events are placed at absolute frames from the start of rendering. Render
// cuts nothing on its own: a block holds every event that falls inside it.
// Once the events are added, rendering allocates nothing in the host.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/plugin/Tarnwick.h"
#include "core/plugin/WavFile.h"
#include "framework/PluginHost.h"

namespace tarn {

struct HostEvent {
  enum class Kind { kMidi, kSysEx, kParam };
  int64_t frame = 0;
  Kind kind = Kind::kMidi;
  MidiMessage midi;            // kMidi (offset filled in per block)
  std::vector<uint8_t> bytes;  // kSysEx
  int paramIndex = 0;          // kParam: real value set as host automation
  double paramValue = 0.0;
};

class HeadlessHost final : public PluginHost {
 public:
  static constexpr int kMidiOutCapacity = 4096;
  static constexpr std::size_t kSysExOutRecords = 256;
  static constexpr std::size_t kSysExOutBytes = 1 << 18;

  explicit HeadlessHost(const InstanceInfo& info = {});
  ~HeadlessHost() override;

  bool HasPlug() const { return mPlug != nullptr; }
  Tarnwick& Plug() { return *mPlug; }

  // Sets the rate and the block size, then the plug-in's OnReset.
  void Reset(double sampleRate, int blockSize);
  double SampleRate() const { return mSampleRate; }
  int BlockSize() const { return mBlockSize; }
  void SetTimeInfo(const TimeInfo& info) { mTimeInfo = info; }
  // Runs the plug-in's idle handler after each block that reaches the next
  // multiple of frames of rendered time, as a host's timer would (System
  // Exclusive from the host is applied there); 0, the default, never runs it
  // and leaves it to the caller.
  void SetIdleInterval(int64_t frames) {
    mIdleInterval = frames;
    mNextIdle = mPosition + frames;
  }

  // Timed input, at absolute frames (kept in frame order, ties in the order
  // they were added).
  void AddMidi(int64_t frame, uint8_t status, uint8_t data1, uint8_t data2);
  void AddNoteOn(int64_t frame, int note, int velocity, int channel = 0);
  void AddNoteOff(int64_t frame, int note, int channel = 0);
  void AddControlChange(int64_t frame, int controller, int value, int channel = 0);
  void AddSysEx(int64_t frame, std::vector<uint8_t> bytes);
  void AddParamChange(int64_t frame, int index, double realValue);
  void AddEvent(HostEvent event);

  // Processes one block of n frames from the current position into left and
  // right; the events inside it are delivered first. Advances the position.
  void ProcessBlock(int n, double* left, double* right);
  // Renders frames in blocks of the reset's block size into left and right
  // (each at least frames long).
  void RenderInto(int64_t frames, double* left, double* right);
  // The same into a new buffer.
  StereoBuffer Render(int64_t frames);
  int64_t Position() const { return mPosition; }

  // What the plug-in told its host.
  int ReportedLatency() const { return mLatency; }
  int MidiOutCount() const { return mMidiOutCount; }
  const MidiMessage& MidiOut(int i) const { return mMidiOut[static_cast<std::size_t>(i)]; }
  int HostInformCount() const { return mHostInforms; }
  // The System Exclusive messages of the plug-in's MIDI output (the first
  // kSysExOutRecords, kSysExOutBytes bytes in all, are kept).
  int SysExOutCount() const { return static_cast<int>(mSysExOut.size()); }
  std::vector<uint8_t> SysExOut(int i) const;

  // PluginHost.
  void InformHostOfParamChange(int index, double normalized) override;
  void SetLatency(int samples) override;
  void SendMidiMsg(const MidiMessage& message) override;
  void SendSysEx(const SysExMessage& message) override;

 private:
  std::unique_ptr<Tarnwick> mPlug;
  double mSampleRate = 0.0;
  int mBlockSize = 0;
  TimeInfo mTimeInfo;
  std::vector<HostEvent> mEvents;
  std::size_t mNextEvent = 0;
  int64_t mPosition = 0;
  int64_t mIdleInterval = 0;
  int64_t mNextIdle = 0;
  int mLatency = 0;
  std::array<MidiMessage, kMidiOutCapacity> mMidiOut{};
  int mMidiOutCount = 0;
  int mHostInforms = 0;
  // Room reserved at construction, so that the audio thread never allocates.
  struct SysExOutRecord {
    std::size_t start;
    std::size_t size;
  };
  std::vector<SysExOutRecord> mSysExOut;
  std::vector<uint8_t> mSysExOutBytes;
};

}  // namespace tarn
