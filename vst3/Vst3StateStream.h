#pragma once
// The component state as the host's stream holds it: the bytes of the
// instrument's state chunk, then a 32-bit bypass flag (always 0: an
// instrument has no bypass parameter).

#include <cstdint>
#include <vector>

#include "vst3/Vst3Sdk.h"

namespace tarn::vst3 {

// Reads from the stream's position to its end in blocks of 128 bytes. False
// when the stream holds more than a chunk can address (2 GB).
bool ReadRestOfStream(Steinberg::IBStream& stream, std::vector<uint8_t>& bytes);

// Writes every byte; false when the stream takes fewer.
bool WriteAll(Steinberg::IBStream& stream, const uint8_t* bytes, std::size_t size);

}  // namespace tarn::vst3
