// The host's System Exclusive, carried off the audio thread by the render
// loop, handed to the TX81Z receiver on the UI thread.
#include "core/base/Log.h"
#include "core/base/SteadyClock.h"
#include "core/plugin/Tarnwick.h"

namespace tarn {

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
      SysExIn(bytes, size, false);
      if (!HardwareDumpJobRuns()) ForwardHostSysExToUnit(bytes, size, now);
    }
    mHostSysExRing.Drop();
  }
}

void Tarnwick::SysExIn(const uint8_t* bytes, int size, bool fromUnit) {
  if (bytes == nullptr || size <= 0) return;
  mSysExReceiver.SysExIn(bytes, static_cast<std::size_t>(size), fromUnit);
}

}  // namespace tarn
