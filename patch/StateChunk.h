#pragma once
// The host state chunk: the plug-in's part of the block of bytes a host keeps
// with its project. From its start, little-endian: the real values of
// parameters 0..157 and 160..317 as 316 doubles, then four texts, each a
// signed 32-bit length and its bytes without a zero: the editor's bank-state
// text, the hardware link's open MIDI input and output port names, and the
// extension document. Older chunks end after the doubles or after any text
// and are read as far as they go, what they lack reset to its defaults.
// Host save/restore thread, never the audio thread.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "patch/ChunkExtension.h"

namespace tarn {

inline constexpr int kStateChunkParamCount = 316;
inline constexpr int kStateChunkDoubleBytes = 8;
inline constexpr int kStateChunkLengthBytes = 4;

// The parameter index stored at place k (0..315) of the double block: the
// four parameters 158, 159, 318, 319 travel in the extension document instead.
constexpr int StateChunkParamIndex(int k) { return k < 158 ? k : k + 2; }

// The hardware link's MIDI ports as the chunk stores and requests them.
// Filled by the hardware link (MidiPortIo and its requested-port members);
// by default no port is open and a request goes nowhere.
class StateChunkPorts {
 public:
  virtual ~StateChunkPorts() = default;
  // The port's actual name while it is open, else empty.
  virtual std::string OpenInPortName() const { return {}; }
  virtual std::string OpenOutPortName() const { return {}; }
  // mRequestedInPort, mRequestedOutPort and mPortRestorePending: the idle
  // handler reopens the ports by these names while pending is set.
  virtual void RequestPorts(const std::string& /*in*/, const std::string& /*out*/, bool /*pending*/) {}
};

// Everything the two operations reach.
struct StateChunkLinks {
  UiPatchState state;
  StateChunkPlugin& plugin;
  StateChunkPorts& ports;
  std::mutex& bankStateMutex;  // mBankStateMutex
  std::string& bankState;      // mBankState, the editor's bank-state text
};

// Appends the state at the chunk's end, logging its sizes unless logLine is
// false. False only when the chunk cannot grow while the doubles are
// appended.
bool SerializeStateChunk(std::vector<uint8_t>& chunk, StateChunkLinks& links, bool logLine = true);

// Restores from startPos. Returns the position after the last item read, or
// -1, changing nothing, when the 316 doubles are not all there (or startPos
// lies outside the chunk). A text whose length field cannot be right
// (negative, or more bytes than remain) is read as empty and ends the
// chunk, as an older layout ends. A value that is no finite number keeps its
// parameter's value; one out of range is clamped.
int UnserializeStateChunk(const std::vector<uint8_t>& chunk, int startPos, StateChunkLinks& links);

}  // namespace tarn
