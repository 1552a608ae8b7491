/*
 * Drives the plug-in without devices. Events are kept in one vector sorted by frame, and each
 * block first delivers those before its end, with offsets from the block start, then sets the time
 * info and renders. MIDI and System Exclusive output from the plug-in is captured into fixed
 * storage reserved up front, and anything past its limits is dropped rather than grown.
 */
#include "core/plugin/HeadlessHost.h"

#include <algorithm>

namespace tarn {

HeadlessHost::HeadlessHost(const InstanceInfo& info) : mPlug(MakePlug(info)) {
  // Room written once and emptied: the render call then neither allocates
  // nor writes a page for the first time.
  mSysExOut.resize(kSysExOutRecords);
  mSysExOut.clear();
  mSysExOutBytes.resize(kSysExOutBytes);
  mSysExOutBytes.clear();
  // MakePlug may yield no plug-in; then Reset only stores the settings and ProcessBlock writes
  // silence.
  if (mPlug != nullptr) mPlug->SetHost(this);
}

HeadlessHost::~HeadlessHost() = default;

void HeadlessHost::Reset(double sampleRate, int blockSize) {
  mSampleRate = sampleRate;
  mBlockSize = blockSize;
  if (mPlug == nullptr) return;
  mPlug->SetSampleRate(sampleRate);
  mPlug->SetBlockSize(blockSize);
  // Rate and block size are set before OnReset, so the reset sees them.
  mPlug->OnReset();
}

void HeadlessHost::AddMidi(int64_t frame, uint8_t status, uint8_t data1, uint8_t data2) {
  HostEvent event;
  event.frame = frame;
  event.kind = HostEvent::Kind::kMidi;
  event.midi.status = status;
  event.midi.data1 = data1;
  event.midi.data2 = data2;
  AddEvent(std::move(event));
}

void HeadlessHost::AddNoteOn(int64_t frame, int note, int velocity, int channel) {
  // The channel is masked to four bits and note and velocity to seven, so out-of-range input wraps
  // instead of reaching the status byte: channel 17 becomes 1.
  AddMidi(frame, static_cast<uint8_t>(0x90 | (channel & 0x0F)), static_cast<uint8_t>(note & 0x7F),
          static_cast<uint8_t>(velocity & 0x7F));
}

void HeadlessHost::AddNoteOff(int64_t frame, int note, int channel) {
  AddMidi(frame, static_cast<uint8_t>(0x80 | (channel & 0x0F)), static_cast<uint8_t>(note & 0x7F), 0);
}

void HeadlessHost::AddControlChange(int64_t frame, int controller, int value, int channel) {
  AddMidi(frame, static_cast<uint8_t>(0xB0 | (channel & 0x0F)), static_cast<uint8_t>(controller & 0x7F),
          static_cast<uint8_t>(value & 0x7F));
}

void HeadlessHost::AddSysEx(int64_t frame, std::vector<uint8_t> bytes) {
  HostEvent event;
  event.frame = frame;
  event.kind = HostEvent::Kind::kSysEx;
  event.bytes = std::move(bytes);
  AddEvent(std::move(event));
}

void HeadlessHost::AddParamChange(int64_t frame, int index, double realValue) {
  HostEvent event;
  event.frame = frame;
  event.kind = HostEvent::Kind::kParam;
  event.paramIndex = index;
  event.paramValue = realValue;
  AddEvent(std::move(event));
}

void HeadlessHost::AddEvent(HostEvent event) {
  // After every event at the same or an earlier frame, never before the
  // ones already delivered.
  auto position = std::upper_bound(mEvents.begin() + static_cast<std::ptrdiff_t>(mNextEvent), mEvents.end(),
                                   event.frame,
                                   [](int64_t frame, const HostEvent& other) { return frame < other.frame; });
  mEvents.insert(position, std::move(event));
}

void HeadlessHost::ProcessBlock(int n, double* left, double* right) {
  // A zero or negative count renders nothing and leaves the position unchanged.
  if (n <= 0) return;
  if (mPlug == nullptr) {
    std::fill(left, left + n, 0.0);
    std::fill(right, right + n, 0.0);
    // Silence still advances the position, so later events keep their timing.
    mPosition += n;
    return;
  }
  const int64_t end = mPosition + n;
  // Every undelivered event before end is delivered, late ones included; a late event's offset is
  // clamped to 0.
  while (mNextEvent < mEvents.size() && mEvents[mNextEvent].frame < end) {
    const HostEvent& event = mEvents[mNextEvent++];
    const auto offset = static_cast<int32_t>(std::max<int64_t>(event.frame - mPosition, 0));
    switch (event.kind) {
      case HostEvent::Kind::kMidi: {
        MidiMessage message = event.midi;
        message.offset = offset;
        mPlug->ProcessMidiMsg(message);
        break;
      }
      case HostEvent::Kind::kSysEx: {
        SysExMessage message;
        message.offset = offset;
        message.size = static_cast<int32_t>(event.bytes.size());
        // The message points into the stored event's bytes inside mEvents.
        message.data = event.bytes.data();
        mPlug->ProcessSysEx(message);
        break;
      }
      case HostEvent::Kind::kParam:
        // An index outside the parameter set is dropped; the real value is converted to normalized
        // before it goes in as host automation.
        if (mPlug->Params().Contains(event.paramIndex)) {
          const Parameter& param = mPlug->Params().At(event.paramIndex);
          mPlug->SetParameterValueFromHost(event.paramIndex, param.ToNormalized(event.paramValue));
        }
        break;
    }
  }
  double* outputs[2] = {left, right};
  TimeInfo time = mTimeInfo;
  // ppqPos advances from the set time info by the beats rendered so far: at 120 BPM and 48000 Hz,
  // position 48000 adds 48000*120/(60*48000) = 2 beats.
  if (time.tempo > 0.0 && mSampleRate > 0.0) time.ppqPos += static_cast<double>(mPosition) * time.tempo / (60.0 * mSampleRate);
  mPlug->SetTimeInfo(time);
  // No inputs are passed; only the two output channels are rendered.
  mPlug->ProcessBlock(nullptr, outputs, n);
  mPosition = end;
  // Idle runs at most once per block, however many intervals the block spans. With interval 1000
  // and 512-frame blocks, it runs after the blocks ending at 1024, 2048, 3072 and so on.
  if (mIdleInterval > 0 && mPosition >= mNextIdle) {
    mPlug->OnIdle();
    while (mNextIdle <= mPosition) mNextIdle += mIdleInterval;
  }
}

void HeadlessHost::RenderInto(int64_t frames, double* left, double* right) {
  // A block size of 0 (before Reset) falls back to 512 frames; the last block is shorter when
  // frames is not a multiple of it.
  const int block = mBlockSize > 0 ? mBlockSize : 512;
  for (int64_t done = 0; done < frames;) {
    const int n = static_cast<int>(std::min<int64_t>(block, frames - done));
    ProcessBlock(n, left + done, right + done);
    done += n;
  }
}

StereoBuffer HeadlessHost::Render(int64_t frames) {
  StereoBuffer audio;
  // Negative frames give an empty buffer, and RenderInto then renders nothing.
  audio.left.assign(static_cast<std::size_t>(std::max<int64_t>(frames, 0)), 0.0);
  audio.right.assign(audio.left.size(), 0.0);
  RenderInto(frames, audio.left.data(), audio.right.data());
  return audio;
}

void HeadlessHost::InformHostOfParamChange(int /*index*/, double /*normalized*/) { ++mHostInforms; }

void HeadlessHost::SetLatency(int samples) { mLatency = samples; }

void HeadlessHost::SendMidiMsg(const MidiMessage& message) {
  // Messages past kMidiOutCapacity are dropped silently, and the count stops at the capacity.
  if (mMidiOutCount < kMidiOutCapacity) mMidiOut[static_cast<std::size_t>(mMidiOutCount++)] = message;
}

void HeadlessHost::SendSysEx(const SysExMessage& message) {
  if (message.data == nullptr || message.size <= 0) return;
  const auto size = static_cast<std::size_t>(message.size);
  // A message that would exceed the record or byte limit is dropped whole, never truncated, so a
  // later, smaller one may still fit the byte room.
  if (mSysExOut.size() >= kSysExOutRecords || mSysExOutBytes.size() + size > kSysExOutBytes) return;
  mSysExOut.push_back({mSysExOutBytes.size(), size});
  mSysExOutBytes.insert(mSysExOutBytes.end(), message.data, message.data + size);
}

std::vector<uint8_t> HeadlessHost::SysExOut(int i) const {
  // at throws std::out_of_range for an index outside the kept messages.
  const SysExOutRecord& record = mSysExOut.at(static_cast<std::size_t>(i));
  const auto begin = mSysExOutBytes.begin() + static_cast<std::ptrdiff_t>(record.start);
  return {begin, begin + static_cast<std::ptrdiff_t>(record.size)};
}

}  // namespace tarn
