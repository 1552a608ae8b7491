// MIDI intake: the host's short messages and System Exclusive, and their
// dispatch at the sample they belong to.
#include <algorithm>
#include <cstring>

#include "core/plugin/ParameterTable.h"
#include "core/plugin/Tarnwick.h"

namespace tarn {

namespace {

constexpr int kPortaTimeParam = 96;

}  // namespace

// Program changes stop here, after the echo. Notes, controllers, channel pressure and pitch bend
// are queued so that DrainMidiQueue dispatches them at their sample offset. Any other kind goes to
// HandleChannelMessage at once, without the queue.
void Tarnwick::ProcessMidiMsg(const MidiMessage& message) {
  SendMidiMsg(message);  // every message is passed on, whatever follows
  switch (message.Kind()) {
    case midi::kProgramChange:
      return;
    case midi::kNoteOff:
    case midi::kNoteOn:
    case midi::kControlChange:
    case midi::kChannelPressure:
    case midi::kPitchBend:
      mMidiQueue.Add(message);  // a full queue drops note-ons before note-offs
      return;
    default:
      HandleChannelMessage(message);
      return;
  }
}

// Null, empty or oversized messages are rejected before the copy. The bytes are copied into the
// record's own fixed-size buffer, and the host offset is kept with them.
void Tarnwick::ProcessSysEx(const SysExMessage& message) {
  if (message.data == nullptr || message.size < 1 || message.size > HostSysExRecord::kMaxSize) return;
  HostSysExRecord record;
  record.offset = message.offset;
  record.size = message.size;
  std::memcpy(record.data.data(), message.data, static_cast<std::size_t>(message.size));
  mHostSysExRing.Push(record);  // dropped when the ring is full
}

// Dispatches, in queue order, every queued message whose offset is at or before the given sample.
// For example, a message at offset 8 waits until the render loop reaches position 8.
void Tarnwick::DrainMidiQueue(int offset) {
  while (!mMidiQueue.Empty() && mMidiQueue.Peek().offset <= offset) {
    // Taken by value before Remove, so DispatchMidi never reads a removed entry.
    const MidiMessage message = mMidiQueue.Peek();
    mMidiQueue.Remove();
    DispatchMidi(message);
  }
}

void Tarnwick::DispatchMidi(const MidiMessage& message) {
  const int kind = message.Kind();
  if (kind == midi::kProgramChange) return;
  // A note-on with velocity 0 counts as a note-off: 0x90 60 0 takes the noteOff path below.
  const bool noteOn = kind == midi::kNoteOn && message.data2 > 0;
  const bool noteOff = kind == midi::kNoteOff || (kind == midi::kNoteOn && message.data2 == 0);
  const int note = message.data1 & 0x7F;
  const int channel = message.Channel();

  if (noteOn) {
    // With an arpeggiator the note goes to it and not to an engine. Velocity is scaled to 0..1, so
    // 100 gives about 0.787.
    if (Arpeggiator* arp = ActiveArpeggiator()) {
      arp_link::NoteOn(*arp, note, message.data2 / 127.0, channel);
      return;
    }
    if (mPerformanceModeActive) {
      mPerformance.Engine().NoteOn(channel, note, message.data2);
    } else {
      mSingleEngine.NoteOn(note, message.data2);
    }
    return;
  }
  if (noteOff) {
    // The arpeggiator releases by note number alone; the channel is not passed.
    if (Arpeggiator* arp = ActiveArpeggiator()) {
      arp_link::NoteOff(*arp, note);
      return;
    }
    if (mPerformanceModeActive) {
      mPerformance.Engine().NoteOff(channel, note);
    } else {
      mSingleEngine.NoteOff(note);
    }
    return;
  }

  // In single mode the non-note messages go through HandleChannelMessage instead of the
  // Performance path below.
  if (!mPerformanceModeActive) {
    if (kind == midi::kControlChange || kind == midi::kChannelPressure || kind == midi::kPitchBend) {
      HandleChannelMessage(message);
    }
    return;
  }
  mPerformance.Engine().HandleMidi(message.status, message.data1, message.data2);
  if (kind == midi::kControlChange) {
    // Controllers 123 to 127 are the channel mode messages, all-notes-off among them.
    if (message.data1 >= 123 && message.data1 <= 127) {
      // All-notes-off family: the arpeggiator forgets its notes here too
      // (the render loop then releases the notes it started, on every
      // channel, before this sub-block sounds).
      if (Arpeggiator* arp = ActiveArpeggiator()) arp_link::Reset(*arp);
    }
    MapControlChange(message.data1, message.data2);
  } else if (kind == midi::kPitchBend) {
    // A 14-bit value with data2 as MSB and data1 as LSB. 0x00 0x40 gives 8192, so 0.0; 0x7F 0x7F
    // gives 16383, about +0.99988; 0 0 gives -1.0.
    mPitchBendValue = (message.data2 * 128 + message.data1 - 8192) / 8192.0;
  } else if (kind == midi::kChannelPressure) {
    mPressureValue = message.data1 / 127.0;
  }
}

void Tarnwick::HandleChannelMessage(const MidiMessage& message) {
  // A status below 0x80 is a data byte, not a status.
  if (message.status < 0x80) return;
  switch (message.Kind()) {
    case midi::kControlChange:
      HandleSingleControlChange(message.data1 & 0x7F, message.data2 & 0x7F);
      return;
    case midi::kChannelPressure:
      mPressureValue = (message.data1 & 0x7F) / 127.0;
      mSingleEngine.SetBreath(mPressureValue);
      return;
    case midi::kPitchBend: {
      const int value = std::min((message.data2 & 0x7F) * 128 + (message.data1 & 0x7F), 16383);
      mPitchBendValue = (value - 8192) / 8192.0;
      // The engine's bend uses only the 7-bit MSB: MSB 64 gives 0, 127 gives 63/64, 0 gives -1.
      mSingleEngine.SetPitchBend(((value >> 7) - 64) / 64.0);
      return;
    }
    default:
      return;
  }
}

void Tarnwick::HandleSingleControlChange(int controller, int value) {
  // A learned controller loses its built-in meaning here, but still takes part in the
  // all-notes-off handling and MapControlChange below.
  const bool mapped = mControllerAssignments.IsMapped(controller);
  const double unit = value / 127.0;
  if (!mapped) {
    switch (controller) {
      case 1:
        mModWheelValue = unit;
        mSingleEngine.SetModWheel(unit);
        break;
      case 2:
        mPressureValue = unit;
        mSingleEngine.SetBreath(unit);
        break;
      case 4:
        mSingleControllers.foot = unit;
        mSingleEngine.SetFoot(unit);
        break;
      case 5: {
        Parameter& portaTime = Params().At(kPortaTimeParam);
        // Integer division keeps the result within 0..99: 127 gives 12700/128 = 99, and 64 gives
        // 50.
        portaTime.Set(static_cast<double>((value * 100) / 128));
        OnParamChange(kPortaTimeParam);
        mParamChangeRing.Push({kPortaTimeParam, portaTime.Normalized()});  // dropped when full
        break;
      }
      case 7:
        mSingleControllers.volume = std::clamp(unit, 0.0, 1.0);
        mSingleEngine.SetVolume(mSingleControllers.volume);
        break;
      case 64:
        // Switches turn on from 64 upward: 64/127 is about 0.504, while 63/127 is about 0.496.
        mSingleEngine.SetSustain(unit >= 0.5);
        break;
      case 65:
        mSingleControllers.portamentoSwitch = unit >= 0.5;
        mSingleEngine.SetPortamentoSwitch(mSingleControllers.portamentoSwitch);
        break;
      default:
        break;
    }
  }
  // Applies whether or not the controller is learned: the arpeggiator forgets its notes and the
  // single engine stops all of them.
  if (controller >= 123 && controller <= 127) {
    if (Arpeggiator* arp = ActiveArpeggiator()) arp_link::Reset(*arp);
    mSingleEngine.AllNotesOff();
  }
  MapControlChange(controller, value);
}

}  // namespace tarn
