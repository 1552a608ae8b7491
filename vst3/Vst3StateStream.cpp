/*
 * Moves raw bytes between the host's stream and a vector: reads loop in fixed blocks until a short
 * or failed read, writes loop until every byte is taken.
 */
#include "vst3/Vst3StateStream.h"

#include <climits>
#include <cstring>

namespace tarn::vst3 {

using namespace Steinberg;

bool ReadRestOfStream(IBStream& stream, std::vector<uint8_t>& bytes) {
  constexpr int32 kBlock = 128;
  uint8_t block[kBlock];
  bytes.clear();
  while (true) {
    int32 numRead = 0;
    if (stream.read(block, kBlock, &numRead) != kResultOk || numRead <= 0) break;
    // The total must fit an int, since the instrument reports chunk offsets as int.
    if (bytes.size() + static_cast<std::size_t>(numRead) > static_cast<std::size_t>(INT_MAX)) return false;
    bytes.insert(bytes.end(), block, block + std::min(numRead, kBlock));
    // A short read is taken as the stream's end, so no further read is tried.
    if (numRead < kBlock) break;
  }
  return true;
}

bool WriteAll(IBStream& stream, const uint8_t* bytes, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const auto part = static_cast<int32>(std::min<std::size_t>(size - done, INT32_MAX));
    int32 written = 0;
    // A successful write of zero bytes counts as failure, or the loop would never end.
    if (stream.write(const_cast<uint8_t*>(bytes + done), part, &written) != kResultOk || written <= 0) return false;
    done += static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace tarn::vst3
