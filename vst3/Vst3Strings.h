#pragma once
// Text conversions between the plug-in's UTF-8 and the fixed-width fields of
// the VST3 records.

#include <cstddef>
#include <string>
#include <string_view>

#include "vst3/Vst3Sdk.h"

namespace tarn::vst3 {

// Copies text into a zero-filled field of capacity chars (ASCII/UTF-8),
// cut so that the last char stays zero.
void CopyToField(std::string_view text, char* field, std::size_t capacity);

// The same into a UTF-16 field; UTF-8 sequences become UTF-16 code units
// (characters beyond the basic plane as surrogate pairs), broken sequences
// become U+FFFD.
void CopyToField16(std::string_view text, Steinberg::char16* field, std::size_t capacity);

// A zero-terminated UTF-16 text (at most capacity units) as UTF-8.
std::string FromUtf16(const Steinberg::char16* text, std::size_t capacity);

}  // namespace tarn::vst3
