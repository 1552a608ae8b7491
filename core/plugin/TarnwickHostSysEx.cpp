// TX81Z System Exclusive between the plug-in object, the host and a real
// unit, all on the UI thread: what goes out towards the unit, what the host
// delivered (carried off the audio thread by the render loop), and what
// arrives on the hardware link's MIDI IN port. Everything received goes to
// the TX81Z receiver; nothing it throws leaves the idle handler.
#include "core/base/Log.h"
#include "core/base/SteadyClock.h"
#include "core/plugin/Tarnwick.h"
#include "midi/ReceiverGuard.h"
#include "patch/SysExClassifier.h"

namespace tarn {

namespace {

// At most this many messages are taken from the link's input per idle tick,
// so that a burst cannot stall the UI thread; the rest waits in the queue.
constexpr int kMaxPolledPerTick = 64;

}  // namespace

bool Tarnwick::SysExOut(const std::vector<uint8_t>& bytes) {
  const int size = static_cast<int>(bytes.size());
  if (IsChannelMessage(bytes)) {
    if (IsLinkOutOpen()) return mMidiPortIo.SendOut(bytes.data(), size);
    return SendMidiMsgFromUI(MidiMessage{0, bytes[0], bytes[1], size == 3 ? bytes[2] : uint8_t{0}});
  }
  if (!IsWholeSysEx(bytes)) return false;
  mHardwareLink.NoteSent(bytes);
  mSysExSendLog.Note(bytes);
  if (IsLinkOutOpen()) return mMidiPortIo.SendOut(bytes.data(), size);
  return SendSysEx(SysExMessage{0, size, bytes.data()});
}

void Tarnwick::HostSysExIn() {
  if (mHostSysExRing.Empty()) return;
  const int64_t now = SteadyNowMs();
  // Records are large: each is handled in its slot and dropped after.
  while (const HostSysExRecord* record = mHostSysExRing.Peek()) {
    const uint8_t* bytes = record->data.data();
    const int size = record->size;
    const bool systemExclusive = size >= 2 && size <= HostSysExRecord::kMaxSize && bytes[0] == 0xF0;
    if (systemExclusive && !IsEchoOfUnitSysEx(bytes, size, now)) {
      if (!mHostSysExFirstAccepted) {
        mHostSysExFirstAccepted = true;
        Log("HostSysExIn: first sysex accepted from the host MIDI in (%d bytes)", size);
      }
      const bool applied = ReceiveGuarded("HostSysExIn", size, [&] { SysExIn(bytes, size, false); });
      if (applied && !HardwareDumpJobRuns()) ForwardHostSysExToUnit(bytes, size, now);
    }
    mHostSysExRing.Drop();
  }
}

bool Tarnwick::IsEchoOfUnitSysEx(const uint8_t* bytes, int size, int64_t nowMs) const {
  return mMidiPortIo.IsInOpen() && mHardwareSysExFingerprint.Matches(bytes, size, nowMs);
}

void Tarnwick::ForwardHostSysExToUnit(const uint8_t* bytes, int size, int64_t nowMs) {
  if (!IsLinkOutOpen() || size < 2) return;
  const SysExKind kind = ClassifySysEx(bytes, static_cast<std::size_t>(size)).kind;
  if (!ForwardsToUnit(kind, nowMs < ReplyDeadlineMs())) return;
  const bool sent = SysExOut(std::vector<uint8_t>(bytes, bytes + size));
  if (sent && !mFirstForwardLogged) {
    mFirstForwardLogged = true;
    Log("HardwareLink: forwarding TX81Z SysEx from the host MIDI IN to the unit (%d bytes first)", size);
  }
}

void Tarnwick::PollHardwareSysEx() {
  if (!mMidiPortIo.IsInOpen()) return;
  const int64_t now = SteadyNowMs();
  mHardwareSysExInput.DropIfStale(now);
  for (int poll = 0; poll < kMaxPolledPerTick && mMidiPortIo.PollIn(mPolledChunk); ++poll) {
    if (!mHardwareSysExInput.Add(mPolledChunk, now)) continue;
    const std::vector<uint8_t>& message = mHardwareSysExInput.Message();
    const int size = static_cast<int>(message.size());
    mHardwareSysExFingerprint.Remember(message.data(), size, now);
    ReceiveGuarded("SysExIn", size, [&] { SysExIn(message.data(), size, true); });
    mHardwareSysExInput.Clear();
  }
}

void Tarnwick::SysExIn(const uint8_t* bytes, int size, bool fromUnit) {
  if (bytes == nullptr || size <= 0) return;
  mSysExReceiver.SysExIn(bytes, static_cast<std::size_t>(size), fromUnit);
}

}  // namespace tarn
