// libFuzzer target for the System Exclusive receiver: a run of messages from
// the host or from a unit, applied one after the other to one plug-in
// object. The first byte sets the scene (where the messages come from, a
// Performance playing, Memory Protect, a voice bank, a selected voice, a
// channel probe, and whether bulk checksums are mended so that the bulks'
// contents are reached); the rest is split after each F7, and a piece that
// does not start with F0 gets F0 43 in front. After every message the
// applying flag must be back, the pending Performance valid while it plays
// and the setup and program-change mirror in range.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

#include "core/base/Log.h"
#include "patch/PerformanceValidation.h"
#include "patch/SysExClassifier.h"
#include "patch/Tx81zChecksum.h"
#include "tests/fuzz/NotTraced.h"
#include "tests/fuzz/ReusedSession.h"
#include "tests/patch/SysExReceiverTestSupport.h"

namespace {

using tarn::SysExKind;
using tarn::test::Bytes;
using tarn::test::Session;

// The tests' receiver rig around a session the run keeps: each input gets a
// new session and receiver, built in the same storage.
struct FuzzRig {
  explicit FuzzRig(Session& fresh) : session(&fresh) {}
  Session* session;
  tarn::test::FakeLink link;
  tarn::test::FakeVoice voice{link};
  tarn::test::FakeEditor editor;
  tarn::SysExReceiver receiver{session->state, session->plugin, voice, link, editor};

  void In(const Bytes& message, bool fromUnit) { receiver.SysExIn(message.data(), message.size(), fromUnit); }
  tarn::SystemSetup& Setup() { return session->unit.mSystemSetup; }
  tarn::PendingPerformance& Pending() { return session->performance.mPendingPerformance; }

  // Most messages leave the pending Performance as it was, and one that has
  // not changed since it was found valid is valid still. It is kept as a
  // copy of its bytes, so equal bytes mean no change.
  bool FoundValidBefore(const tarn::Performance& performance) const {
    return validatedKnown && std::memcmp(&validated, &performance, sizeof performance) == 0;
  }
  void RememberValid(const tarn::Performance& performance) {
    std::memcpy(&validated, &performance, sizeof performance);
    validatedKnown = true;
  }
  static_assert(std::is_trivially_copyable_v<tarn::Performance>);
  tarn::Performance validated;
  bool validatedKnown = false;
};

tarn::test::ReusedSession gSession;

constexpr uint8_t kFromUnit = 0x01;
constexpr uint8_t kPerformanceActive = 0x02;
constexpr uint8_t kMemoryProtect = 0x04;
constexpr uint8_t kVoiceBank = 0x08;
constexpr uint8_t kSelectedVoice = 0x10;
constexpr uint8_t kProbeRunning = 0x20;
constexpr uint8_t kMendChecksums = 0x40;

bool IsBulk(SysExKind kind) {
  switch (kind) {
    case SysExKind::kPmemBulk:
    case SysExKind::kPcedBulk:
    case SysExKind::kProgramTableBulk:
    case SysExKind::kEffectBulk:
    case SysExKind::kSystemSetupBulk:
    case SysExKind::kMicroTuneOctaveBulk:
    case SysExKind::kMicroTuneFullBulk:
    case SysExKind::kVcedBulk:
    case SysExKind::kVmemBulk:
    case SysExKind::kAcedBulk:
      return true;
    default:
      return false;
  }
}

// Every bulk's checksum covers bytes 6 up to the checksum byte.
void MendChecksum(Bytes& message) {
  const tarn::SysExMessageInfo info = tarn::ClassifySysEx(message.data(), message.size());
  if (!IsBulk(info.kind) || info.checksumOk) return;
  message[message.size() - 2] = tarn::SysExChecksum(message.data() + 6, message.size() - 8);
}

TARN_FUZZ_NOT_TRACED void CheckState(FuzzRig& rig) {
  if (rig.link.applying) std::abort();
  if (rig.receiver.DropCount() > tarn::kSysExDropLogLimit) std::abort();
  const tarn::PendingPerformance& pending = rig.Pending();
  if (pending.active && !rig.FoundValidBefore(pending.performance)) {
    if (!tarn::ValidatePerformance(pending.performance)) std::abort();
    rig.RememberValid(pending.performance);
  }
  const tarn::SystemSetup& setup = rig.Setup();
  if (setup.receiveChannel < 0 || setup.receiveChannel > 16 || setup.programChangeMode < 0 ||
      setup.programChangeMode > 2) {
    std::abort();
  }
  const tarn::ProgramChangeTable& mirror = rig.session->programChangeTable;
  for (int i = 0; i < tarn::kProgramTableSize; ++i) {
    if (mirror.set[i] && mirror.values[i] > tarn::kMaxProgramTableEntry) std::abort();
  }
}

}  // namespace

// Thousands of inputs a second would each write several log lines.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  tarn::SetLogLinesWritten(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t scene = data[0];
  const tarn::test::EndedAtReturn<tarn::test::ReusedSession> endSession(gSession);
  auto rig = std::make_unique<FuzzRig>(gSession.Fresh());
  if (scene & kPerformanceActive) rig->session->Activate(tarn::test::OnePartPerformance());
  rig->Setup().memoryProtect = (scene & kMemoryProtect) != 0;
  rig->session->unit.mVmemBank.present = (scene & kVoiceBank) != 0;
  if (scene & kSelectedVoice) rig->session->unit.mSelectedSingleVoiceNumber = 3;
  rig->link.probeRunning = (scene & kProbeRunning) != 0;

  size_t start = 1;
  while (start < size) {
    size_t end = start;
    while (end < size && data[end] != 0xF7) ++end;
    Bytes message;
    if (data[start] != 0xF0) message = {0xF0, 0x43};
    message.insert(message.end(), data + start, data + std::min(end + 1, size));
    if (scene & kMendChecksums) MendChecksum(message);
    rig->In(message, (scene & kFromUnit) != 0);
    CheckState(*rig);
    start = end + 1;
  }
  return 0;
}
