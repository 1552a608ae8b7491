#include "patch/StateChunk.h"

#include <algorithm>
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
  for (int i = 0; i < bytes; ++i) chunk.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

uint64_t ReadLittleEndian(const std::vector<uint8_t>& chunk, size_t pos, int bytes) {
  uint64_t bits = 0;
  for (int i = 0; i < bytes; ++i) bits |= static_cast<uint64_t>(chunk[pos + i]) << (8 * i);
  return bits;
}

// A text is stored up to its first zero byte.
std::string_view UpToZero(std::string_view text) { return text.substr(0, text.find('\0')); }

void AppendText(std::vector<uint8_t>& chunk, std::string_view text) {
  text = UpToZero(text);
  const size_t length = std::min<size_t>(text.size(), INT32_MAX);
  AppendLittleEndian(chunk, static_cast<uint32_t>(length), kStateChunkLengthBytes);
  chunk.insert(chunk.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
}

enum class TextStatus {
  kRead,     // the text and the position after it
  kMissing,  // the chunk ends before the length field: an older layout
  kBroken,   // a negative length or one that claims more bytes than remain
};

struct TextRead {
  TextStatus status = TextStatus::kMissing;
  std::string text;
  int next = 0;
  int32_t length = 0;
};

TextRead ReadText(const std::vector<uint8_t>& chunk, int size, int pos) {
  TextRead read;
  if (size - pos < kStateChunkLengthBytes) return read;
  read.length = static_cast<int32_t>(static_cast<uint32_t>(ReadLittleEndian(chunk, pos, kStateChunkLengthBytes)));
  const int start = pos + kStateChunkLengthBytes;
  if (read.length < 0 || read.length > size - start) {
    read.status = TextStatus::kBroken;
    return read;
  }
  const std::string_view bytes(reinterpret_cast<const char*>(chunk.data()) + start, static_cast<size_t>(read.length));
  read.text = std::string(UpToZero(bytes));
  read.next = start + read.length;
  read.status = TextStatus::kRead;
  return read;
}

int RefuseBrokenText(const char* item, const TextRead& read, int pos, int size) {
  Log("UnserializeState: %s length %d at %d does not fit the %d bytes left; the rest of the state is kept", item,
      static_cast<int>(read.length), pos, size - pos - kStateChunkLengthBytes);
  return -1;
}

// Reads the doubles from pos; -1 when they are not all there.
int ReadParameterDoubles(const std::vector<uint8_t>& chunk, int size, int pos, StateChunkPlugin& plugin) {
  if (pos < 0 || pos > size) return -1;
  for (int k = 0; k < kStateChunkParamCount; ++k) {
    if (size - pos < kStateChunkDoubleBytes) return -1;
    const double value = std::bit_cast<double>(ReadLittleEndian(chunk, pos, kStateChunkDoubleBytes));
    const int index = StateChunkParamIndex(k);
    if (std::isfinite(value)) {
      plugin.SetParamRealQuietly(index, value);
    } else {
      Log("UnserializeState: parameter %d holds no finite number; it keeps %g", index, plugin.RealValue(index));
    }
    pos += kStateChunkDoubleBytes;
  }
  return pos;
}

}  // namespace

bool SerializeStateChunk(std::vector<uint8_t>& chunk, StateChunkLinks& links) {
  {
    const std::lock_guard<std::mutex> lock(links.state.stateMutex);
    links.plugin.SyncAudioSnapshot();
  }
  try {
    chunk.reserve(chunk.size() + kStateChunkParamCount * kStateChunkDoubleBytes);
    for (int k = 0; k < kStateChunkParamCount; ++k) {
      const double value = links.plugin.RealValue(StateChunkParamIndex(k));
      AppendLittleEndian(chunk, std::bit_cast<uint64_t>(value), kStateChunkDoubleBytes);
      if (chunk.empty()) return false;
    }
  } catch (const std::bad_alloc&) {
    return false;
  }

  std::string bankState;
  {
    const std::lock_guard<std::mutex> lock(links.bankStateMutex);
    bankState = links.bankState;
  }
  const std::string in = links.ports.OpenInPortName();
  const std::string out = links.ports.OpenOutPortName();
  AppendText(chunk, bankState);
  AppendText(chunk, in);
  AppendText(chunk, out);
  const std::string extension = BuildChunkExt(links.state, links.plugin);
  AppendText(chunk, extension);

  Log("SerializeState: total=%d bytes, bank=%zu, midiIn='%s', midiOut='%s', ext=%d",
      static_cast<int>(std::min<size_t>(chunk.size(), INT_MAX)), UpToZero(bankState).size(), in.c_str(), out.c_str(),
      static_cast<int>(extension.size()));
  return true;
}

int UnserializeStateChunk(const std::vector<uint8_t>& chunk, int startPos, StateChunkLinks& links) {
  StateChunkPlugin& plugin = links.plugin;
  const int size = static_cast<int>(std::min<size_t>(chunk.size(), INT_MAX));

  int pos = ReadParameterDoubles(chunk, size, startPos, plugin);
  plugin.RefreshParamMirror();
  for (int index = 0; index < kParamCount; ++index) plugin.OnParamChange(index);
  links.state.resendAllParams.store(true, std::memory_order_release);
  if (pos < 0) {
    Log("UnserializeState: chunk=%d bytes, v1 params rejected (%d)", size, -1);
    return -1;
  }
  Log("UnserializeState: chunk=%d bytes, v1 params end at %d", size, pos);
  plugin.ResyncCcMap(false);
  plugin.ResetEditorSizeAfterRestore();

  const TextRead bank = ReadText(chunk, size, pos);
  if (bank.status == TextStatus::kBroken) return RefuseBrokenText("bank state", bank, pos, size);
  if (bank.status == TextStatus::kMissing) {
    Log("UnserializeState: legacy chunk without bank state");
    {
      const std::lock_guard<std::mutex> lock(links.bankStateMutex);
      links.bankState.clear();
    }
    ChunkExt(std::nullopt, links.state, plugin);
    return pos;
  }
  {
    const std::lock_guard<std::mutex> lock(links.bankStateMutex);
    links.bankState = bank.text;
  }
  pos = bank.next;
  const int bankBytes = static_cast<int>(bank.text.size());

  const TextRead in = ReadText(chunk, size, pos);
  if (in.status == TextStatus::kBroken) return RefuseBrokenText("MIDI input port name", in, pos, size);
  if (in.status == TextStatus::kMissing) {
    Log("UnserializeState: bank=%d bytes, no MIDI port / ext block (legacy)", bankBytes);
    links.ports.RequestPorts({}, {}, false);
    ChunkExt(std::nullopt, links.state, plugin);
    return pos;
  }
  pos = in.next;

  const TextRead out = ReadText(chunk, size, pos);
  if (out.status == TextStatus::kBroken) return RefuseBrokenText("MIDI output port name", out, pos, size);
  if (out.status == TextStatus::kMissing) {
    links.ports.RequestPorts(in.text, {}, true);
    Log("UnserializeState: bank=%d bytes, midiIn='%s', no MIDI out / ext block (legacy)", bankBytes, in.text.c_str());
    ChunkExt(std::nullopt, links.state, plugin);
    return pos;
  }
  pos = out.next;
  links.ports.RequestPorts(in.text, out.text, true);

  const TextRead extension = ReadText(chunk, size, pos);
  if (extension.status == TextStatus::kBroken) return RefuseBrokenText("extension", extension, pos, size);
  if (extension.status == TextStatus::kMissing) {
    Log("UnserializeState: bank=%d bytes, midiIn='%s', midiOut='%s', no ext block (legacy)", bankBytes,
        in.text.c_str(), out.text.c_str());
    ChunkExt(std::nullopt, links.state, plugin);
    return pos;
  }
  Log("UnserializeState: bank=%d bytes, midiIn='%s', midiOut='%s', ext=%d bytes", bankBytes, in.text.c_str(),
      out.text.c_str(), static_cast<int>(extension.text.size()));
  ChunkExt(extension.text, links.state, plugin);
  return extension.next;
}

}  // namespace tarn
