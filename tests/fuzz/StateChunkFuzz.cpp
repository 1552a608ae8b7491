// libFuzzer target for the host state chunk: any bytes a host may hand back
// as the plug-in's state. Besides not crashing, every parameter must end up
// within its range, a Performance the restore leaves playing must be valid,
// and a state restored from a chunk this system wrote must save that same
// chunk again.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Log.h"
#include "patch/PerformanceValidation.h"
#include "patch/StateChunk.h"
#include "tests/fuzz/NotTraced.h"
#include "tests/fuzz/ReusedSession.h"
#include "tests/patch/StateChunkTestSupport.h"

namespace {

using tarn::test::Session;

// Each input restores into one new plug-in session, or up to three when its
// save is new, one after the other, all built in the same storage over edit
// slots reset between them.
tarn::test::ReusedSession gSession;

// The ports a restore requested count as open at the next save.
void OpenRequestedPorts(Session& session) {
  session.ports.openIn = session.ports.restorePending ? session.ports.requestedIn : std::string();
  session.ports.openOut = session.ports.restorePending ? session.ports.requestedOut : std::string();
}

TARN_FUZZ_NOT_TRACED void CheckRestoredState(const Session& session) {
  for (int index = 0; index < tarn::test::FakePlugin::kParams; ++index) {
    const tarn::test::ParamRange range = tarn::test::ParamRangeOf(index);
    const double value = session.plugin.values[index];
    if (!(value >= range.minimum && value <= range.maximum)) std::abort();
  }
  const tarn::PendingPerformance& pending = session.performance.mPendingPerformance;
  if (pending.active && !tarn::ValidatePerformance(pending.performance)) std::abort();
  const tarn::SystemSetup& setup = session.unit.mSystemSetup;
  if (setup.receiveChannel < 0 || setup.receiveChannel > 16 || setup.programChangeMode < 0 ||
      setup.programChangeMode > 2) {
    std::abort();
  }
}

std::vector<uint8_t> SaveAfterRestoring(const std::vector<uint8_t>& chunk) {
  Session& session = gSession.Fresh();
  if (tarn::UnserializeStateChunk(chunk, 0, session.links) != static_cast<int>(chunk.size())) std::abort();
  CheckRestoredState(session);
  OpenRequestedPorts(session);
  std::vector<uint8_t> saved;
  if (!tarn::SerializeStateChunk(saved, session.links)) std::abort();
  return saved;
}

// Saves this system wrote and already saw restore to a stable save. A
// restore always starts from a new session, so the round trip depends only on
// the saved bytes: most inputs save one of a few states (the defaults above
// all), and checking each once leaves the time for new inputs. A save is
// known by a 64-bit hash of its bytes, kept in a table of fixed size, so
// that an input allocates nothing it does not free.
class CheckedSaves {
 public:
  bool Contains(const std::vector<uint8_t>& saved) const {
    const uint64_t hash = Hash(saved);
    for (size_t slot = hash % kSlots; mHashes[slot] != kEmpty; slot = (slot + 1) % kSlots) {
      if (mHashes[slot] == hash) return true;
    }
    return false;
  }

  void Add(const std::vector<uint8_t>& saved) {
    if (mCount >= kMaxSaves) {
      mHashes.fill(kEmpty);
      mCount = 0;
    }
    const uint64_t hash = Hash(saved);
    size_t slot = hash % kSlots;
    for (; mHashes[slot] != kEmpty; slot = (slot + 1) % kSlots) {
      if (mHashes[slot] == hash) return;
    }
    mHashes[slot] = hash;
    ++mCount;
  }

 private:
  static constexpr size_t kMaxSaves = 4096;
  static constexpr size_t kSlots = 2 * kMaxSaves;
  static constexpr uint64_t kEmpty = 0;

  // Zero marks a free slot, so no save hashes to it.
  static uint64_t Hash(const std::vector<uint8_t>& saved) {
    const std::string_view bytes(reinterpret_cast<const char*>(saved.data()), saved.size());
    const uint64_t hash = std::hash<std::string_view>{}(bytes);
    return hash == kEmpty ? 1 : hash;
  }

  std::array<uint64_t, kSlots> mHashes{};
  size_t mCount = 0;
};

CheckedSaves gCheckedSaves;

}  // namespace

// Thousands of inputs a second would each write several log lines.
extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  tarn::SetLogLinesWritten(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const tarn::test::EndedAtReturn<tarn::test::ReusedSession> endSession(gSession);
  Session& session = gSession.Fresh();
  const std::vector<uint8_t> chunk(data, data + size);
  const int end = tarn::UnserializeStateChunk(chunk, 0, session.links);
  if (end != -1 && (end < tarn::kStateChunkParamCount * 8 || end > static_cast<int>(size))) std::abort();
  CheckRestoredState(session);

  // A state that did not restore whole (a stored Performance that does not
  // read keeps the one before) may save differently once; from then on the
  // saves must agree. A restore depends only on the bytes, so when the
  // first round trip gives the first save back, the second would too.
  OpenRequestedPorts(session);
  std::vector<uint8_t> first;
  if (!tarn::SerializeStateChunk(first, session.links)) std::abort();
  if (gCheckedSaves.Contains(first)) return 0;
  const std::vector<uint8_t> second = SaveAfterRestoring(first);
  if (second != first) {
    if (SaveAfterRestoring(second) != second) std::abort();
    gCheckedSaves.Add(second);
  }
  gCheckedSaves.Add(first);
  return 0;
}
