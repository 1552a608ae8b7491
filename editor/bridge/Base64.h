#pragma once
// Standard base64 with "=" padding, the encoding of tagged messages' data
// in both directions.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::editor {

// 4 x ceil(size / 3) characters.
std::string Base64Encode(const uint8_t* data, std::size_t size);

// False for text that is not base64: a length that is not a multiple of 4,
// a character outside the alphabet, padding anywhere but at the end or
// more than two "="; bytes is then empty. Empty text gives no bytes.
bool Base64Decode(std::string_view text, std::vector<uint8_t>& bytes);

}  // namespace tarn::editor
