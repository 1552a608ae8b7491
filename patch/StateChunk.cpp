/*
 * Writes and reads the host state chunk. SerializeStateChunk appends the parameter doubles and
 * four length-prefixed texts, and UnserializeStateChunk reads them back in the same order from a
 * start position. The doubles are read whole before any is applied, so a short chunk is refused
 * untouched. After them each text is tried through one TextReader, and the first missing text ends
 * the restore, with defaults for the rest. Every restore that gets past the doubles ends with a
 * ChunkExt call. The bank-state text is copied in and out only under its own mutex.
 */
#include "patch/StateChunk.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <string_view>

#include "core/base/Log.h"

namespace tarn {

namespace {

constexpr int kParamCount = 320;

void AppendLittleEndian(std::vector<uint8_t>& chunk, uint64_t bits, int bytes) {
  // Least significant byte first: 0x0102 written with bytes 2 gives 02 01.
  for (int i = 0; i < bytes; ++i) chunk.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

uint64_t ReadLittleEndian(const std::vector<uint8_t>& chunk, size_t pos, int bytes) {
  uint64_t bits = 0;
  // No bounds test here; callers check that bytes bytes remain from pos.
  for (int i = 0; i < bytes; ++i) bits |= static_cast<uint64_t>(chunk[pos + i]) << (8 * i);
  return bits;
}

// A text is stored up to its first zero byte.
std::string_view UpToZero(std::string_view text) { return text.substr(0, text.find('\0')); }

void AppendText(std::vector<uint8_t>& chunk, std::string_view text) {
  text = UpToZero(text);
  // Capped so the length fits the signed 32-bit field the reader expects. A longer text is cut,
  // not refused.
  const size_t length = std::min<size_t>(text.size(), INT32_MAX);
  AppendLittleEndian(chunk, static_cast<uint32_t>(length), kStateChunkLengthBytes);
  chunk.insert(chunk.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
}

enum class TextStatus {
  kRead,     // the text and the position after it
  kMissing,  // the chunk ends before the length field: an older layout
};

struct TextRead {
  TextStatus status = TextStatus::kMissing;
  std::string text;
  int next = 0;
};

// The texts of one chunk, read in turn. A length that claims more bytes
// than remain (or a negative one) gives an empty text, and the reading ends
// there: whatever follows the length field cannot be placed, so the chunk is
// read as one that ends after an empty text.
class TextReader {
 public:
  TextReader(const std::vector<uint8_t>& chunk, int size) : mChunk(chunk), mSize(size) {}

  TextRead Read(const char* item, int pos) {
    TextRead read;
    // Fewer than four bytes left means there is no length field, which is how an older chunk ends.
    // A reader shrunk after a bad length also lands here on its next call.
    if (mSize - pos < kStateChunkLengthBytes) return read;
    // Read unsigned and reinterpreted as signed, so stored bytes FF FF FF FF give -1 and take the
    // bad-length branch.
    const auto length = static_cast<int32_t>(static_cast<uint32_t>(ReadLittleEndian(mChunk, pos, kStateChunkLengthBytes)));
    const int start = pos + kStateChunkLengthBytes;
    read.status = TextStatus::kRead;
    if (length < 0 || length > mSize - start) {
      Log("UnserializeState: %s length %d at %d does not fit the %d bytes left; it is read as empty and the chunk "
          "ends there",
          item, static_cast<int>(length), pos, mSize - start);
      // Shrinking the size to start makes every later Read at that position see 0 bytes left and
      // report kMissing.
      mSize = start;
      read.next = start;
      return read;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(mChunk.data()) + start, static_cast<size_t>(length));
    // The text stops at a zero byte inside it, yet next still skips all length bytes.
    read.text = std::string(UpToZero(bytes));
    read.next = start + length;
    return read;
  }

 private:
  const std::vector<uint8_t>& mChunk;
  int mSize;
};

using ParameterDoubles = std::array<double, kStateChunkParamCount>;

// Reads the doubles from pos into values without applying them; false when
// they are not all there. On a little-endian machine the block is the
// doubles' own bytes.
bool ReadParameterDoubles(const std::vector<uint8_t>& chunk, int size, int pos, ParameterDoubles& values) {
  // 316 doubles of 8 bytes need 2528 bytes from pos. A negative or past-the-end pos is refused
  // before the subtraction.
  if (pos < 0 || pos > size || size - pos < kStateChunkParamCount * kStateChunkDoubleBytes) return false;
  if constexpr (std::endian::native == std::endian::little) {
    static_assert(sizeof(values) == kStateChunkParamCount * kStateChunkDoubleBytes);
    std::memcpy(values.data(), chunk.data() + pos, sizeof(values));
    return true;
  }
  for (double& value : values) {
    value = std::bit_cast<double>(ReadLittleEndian(chunk, pos, kStateChunkDoubleBytes));
    pos += kStateChunkDoubleBytes;
  }
  return true;
}

void ApplyParameterDoubles(const ParameterDoubles& values, StateChunkPlugin& plugin) {
  for (int k = 0; k < kStateChunkParamCount; ++k) {
    const int index = StateChunkParamIndex(k);
    const double value = values[static_cast<size_t>(k)];
    // A NaN or infinite value leaves the parameter as it was and is only logged.
    if (std::isfinite(value)) {
      plugin.SetParamRealQuietly(index, value);
    } else {
      Log("UnserializeState: parameter %d holds no finite number; it keeps %g", index, plugin.RealValue(index));
    }
  }
}

}  // namespace

bool SerializeStateChunk(std::vector<uint8_t>& chunk, StateChunkLinks& links, bool logLine) {
  {
    const std::lock_guard<std::mutex> lock(links.state.stateMutex);
    // The audio-side values are synced into the plug-in under the state mutex before RealValue is
    // read for each parameter.
    links.plugin.SyncAudioSnapshot();
  }
  try {
    // Grown once, then filled: not a byte at a time.
    const size_t start = chunk.size();
    // The new bytes are appended after whatever the chunk already holds; the earlier bytes stay in
    // place.
    chunk.resize(start + kStateChunkParamCount * kStateChunkDoubleBytes);
    uint8_t* out = chunk.data() + start;
    for (int k = 0; k < kStateChunkParamCount; ++k) {
      const auto bits = std::bit_cast<uint64_t>(links.plugin.RealValue(StateChunkParamIndex(k)));
      for (int i = 0; i < kStateChunkDoubleBytes; ++i) *out++ = static_cast<uint8_t>(bits >> (8 * i));
    }
  } catch (const std::bad_alloc&) {
    return false;
  }

  std::string bankState;
  {
    const std::lock_guard<std::mutex> lock(links.bankStateMutex);
    // Copied under the bank-state mutex, then appended after the lock is released.
    bankState = links.bankState;
  }
  const std::string in = links.ports.OpenInPortName();
  const std::string out = links.ports.OpenOutPortName();
  AppendText(chunk, bankState);
  AppendText(chunk, in);
  AppendText(chunk, out);
  const std::string extension = BuildChunkExt(links.state, links.plugin);
  AppendText(chunk, extension);

  if (!logLine) return true;
  Log("SerializeState: total=%d bytes, bank=%zu, midiIn='%s', midiOut='%s', ext=%d",
      static_cast<int>(std::min<size_t>(chunk.size(), INT_MAX)), UpToZero(bankState).size(), in.c_str(), out.c_str(),
      static_cast<int>(extension.size()));
  return true;
}

int UnserializeStateChunk(const std::vector<uint8_t>& chunk, int startPos, StateChunkLinks& links) {
  StateChunkPlugin& plugin = links.plugin;
  // Positions are ints, so a chunk longer than INT_MAX is read as if it ended there.
  const int size = static_cast<int>(std::min<size_t>(chunk.size(), INT_MAX));

  // A chunk that is refused changes nothing: the doubles are read whole
  // before any of them is applied.
  ParameterDoubles values{};
  if (!ReadParameterDoubles(chunk, size, startPos, values)) {
    Log("UnserializeState: chunk=%d bytes, v1 params rejected (%d)", size, -1);
    return -1;
  }
  int pos = startPos + kStateChunkParamCount * kStateChunkDoubleBytes;
  ApplyParameterDoubles(values, plugin);
  plugin.RefreshParamMirror();
  // All 320 indices are announced, including the four kept outside the double block.
  for (int index = 0; index < kParamCount; ++index) plugin.OnParamChange(index);
  // Stored with release after the values are applied, so a reader that loads the flag with acquire
  // sees them.
  links.state.resendAllParams.store(true, std::memory_order_release);
  Log("UnserializeState: chunk=%d bytes, v1 params end at %d", size, pos);
  plugin.ResyncCcMap(false);
  plugin.ResetEditorSizeAfterRestore();

  TextReader texts(chunk, size);
  const TextRead bank = texts.Read("bank state", pos);
  if (bank.status == TextStatus::kMissing) {
    Log("UnserializeState: legacy chunk without bank state");
    {
      const std::lock_guard<std::mutex> lock(links.bankStateMutex);
      links.bankState.clear();
    }
    // A chunk that ends right after the doubles clears the bank text and hands ChunkExt nullopt.
    ChunkExt(std::nullopt, links.state, plugin);
    return pos;
  }
  {
    const std::lock_guard<std::mutex> lock(links.bankStateMutex);
    links.bankState = bank.text;
  }
  pos = bank.next;
  const int bankBytes = static_cast<int>(bank.text.size());

  const TextRead in = texts.Read("MIDI input port name", pos);
  if (in.status == TextStatus::kMissing) {
    Log("UnserializeState: bank=%d bytes, no MIDI port / ext block (legacy)", bankBytes);
    // No port names are stored, so the requests are emptied and pending is false; nothing is
    // reopened.
    links.ports.RequestPorts({}, {}, false);
    ChunkExt(std::nullopt, links.state, plugin);
    return pos;
  }
  pos = in.next;

  const TextRead out = texts.Read("MIDI output port name", pos);
  if (out.status == TextStatus::kMissing) {
    // Only the input name is known. The output request is left empty, but restoring is still
    // marked pending.
    links.ports.RequestPorts(in.text, {}, true);
    Log("UnserializeState: bank=%d bytes, midiIn='%s', no MIDI out / ext block (legacy)", bankBytes, in.text.c_str());
    ChunkExt(std::nullopt, links.state, plugin);
    return pos;
  }
  pos = out.next;
  // Both names are requested before the extension is read, so a chunk missing its extension still
  // restores the ports.
  links.ports.RequestPorts(in.text, out.text, true);

  const TextRead extension = texts.Read("extension", pos);
  if (extension.status == TextStatus::kMissing) {
    Log("UnserializeState: bank=%d bytes, midiIn='%s', midiOut='%s', no ext block (legacy)", bankBytes,
        in.text.c_str(), out.text.c_str());
    ChunkExt(std::nullopt, links.state, plugin);
    return pos;
  }
  Log("UnserializeState: bank=%d bytes, midiIn='%s', midiOut='%s', ext=%d bytes", bankBytes, in.text.c_str(),
      out.text.c_str(), static_cast<int>(extension.text.size()));
  ChunkExt(extension.text, links.state, plugin);
  // A bad extension length reaches here with an empty text rather than nullopt, and next equals
  // the position just after its length field.
  return extension.next;
}

}  // namespace tarn
