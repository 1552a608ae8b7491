#pragma once
// What the factory tells a host about the module and its one class.

#include <array>
#include <cstdint>

#include "vst3/Vst3Sdk.h"

namespace tarn::vst3 {

// The 16 bytes of a class ID made of four 32-bit words, in the SDK's
// COM-compatible order (the one Windows hosts use; it is kept on every
// platform so that a project names the same class everywhere): the first
// word little-endian, the second as its high then its low half, each
// little-endian, then the third and the fourth word big-endian.
std::array<uint8_t, 16> ClassIdFromWords(uint32_t w1, uint32_t w2, uint32_t w3, uint32_t w4);

// The instrument's class ID.
const std::array<uint8_t, 16>& TarnwickClassId();

// Factory information: maker, web address, contact, Unicode flag.
void FillFactoryInfo(Steinberg::PFactoryInfo& info);

// The class record in its three forms; the UTF-16 one carries the same texts.
void FillClassInfo(Steinberg::PClassInfo& info);
void FillClassInfo2(Steinberg::PClassInfo2& info);
void FillClassInfoW(Steinberg::PClassInfoW& info);

}  // namespace tarn::vst3
