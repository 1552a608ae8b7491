// The host state chunk: saved and restored on the host's thread while the
// audio thread may render. The chunk's own code takes the state mutex and
// the bank-state mutex where it needs them, one after the other.
#include "core/plugin/ParameterTable.h"
#include "core/plugin/Tarnwick.h"

namespace tarn {

StateChunkLinks Tarnwick::ChunkLinks() {
  return StateChunkLinks{PatchState(), mChunkPlugin, mHardwareLinkSeam, mBankStateMutex, mBankState};
}

bool Tarnwick::SerializeState(std::vector<uint8_t>& chunk) const {
  // Saving first takes in what the audio thread has applied to the
  // Performance, which updates the UI side's copy: logically the state is
  // only read.
  return const_cast<Tarnwick*>(this)->SaveState(chunk);
}

bool Tarnwick::SaveState(std::vector<uint8_t>& chunk) {
  StateChunkLinks links = ChunkLinks();
  return SerializeStateChunk(chunk, links);
}

int Tarnwick::UnserializeState(const std::vector<uint8_t>& chunk, int startPos) {
  StateChunkLinks links = ChunkLinks();
  return UnserializeStateChunk(chunk, startPos, links);
}

bool Tarnwick::SaveStateQuietly(std::vector<uint8_t>& chunk) {
  StateChunkLinks links = ChunkLinks();
  return SerializeStateChunk(chunk, links, false);
}

int Tarnwick::RestoreStandaloneState(const std::vector<uint8_t>& chunk) {
  // The chunk's port request is only pending until the next idle tick; the
  // selection read from "standalone-midi.json" at construction is put back.
  const LinkPortSelection ports = mLinkPorts;
  const int end = RestoreState(chunk, 0);
  if (end >= 0 && mStandalone) mLinkPorts = ports;
  return end;
}

std::string Tarnwick::BankState() {
  std::lock_guard<std::mutex> lock(mBankStateMutex);
  return mBankState;
}

void Tarnwick::SetBankState(std::string text) {
  std::lock_guard<std::mutex> lock(mBankStateMutex);
  mBankState = std::move(text);
}

void Tarnwick::RequestCcMapResync(bool force) {
  if (force) {
    // Every entry as a change of its parameter sets it: takeover reset.
    for (int m = 0; m < ControllerAssignments::kParamTargets; ++m) {
      if (OnAudioThread()) {
        ApplyParamOnAudio(param::CcMapParam(m));
      } else {
        mEngineHandover.Post(param::CcMapParam(m));
      }
    }
  } else if (OnAudioThread()) {
    ResyncCcMapOnAudio();
  } else {
    mCcMapResyncRequested.store(true, std::memory_order_release);
  }
}

void Tarnwick::ResyncCcMapOnAudio() {
  for (int m = 0; m < ControllerAssignments::kParamTargets; ++m) {
    mControllerAssignments.SetFromParamValue(m, Params().At(param::CcMapParam(m)).Value(), false);
  }
}

}  // namespace tarn
