#pragma once
// Conversions between a voice and the TX81Z's voice data: the VCED (93
// bytes) and ACED (23 bytes) edit buffers and the 128-byte packed voice of
// the 32-voice memory (VMEM). Pure functions on caller-owned memory.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "patch/Tx81zFormats.h"
#include "patch/VoiceParams.h"

namespace tarn {

inline constexpr std::size_t kTx81zNameLength = 10;
// Where the voice name sits in each voice layout.
inline constexpr std::size_t kVcedNameOffset = 77;
inline constexpr std::size_t kVmemNameOffset = 57;

// Fills the whole voice from vced (93 bytes) and aced (23 bytes, or null:
// the ACED values keep their defaults). The operator switches come back on.
// A value outside its row's range is replaced by the nearer bound and counted
// in clampCount (when given; it is not reset first). A null vced gives the
// default voice. Never fails.
void DecodeVcedAced(const std::uint8_t* vced, const std::uint8_t* aced, VoiceParams& voice,
                    int* clampCount = nullptr);

// Writes both buffers whole. Values are kept within their rows' ranges so
// that every byte stays a 7-bit data byte; the name (padded with blanks to 10
// characters) is masked to 7 bits; VCED 87..92 are 99, 99, 99, 50, 50, 50.
void EncodeVcedAced(const VoiceParams& voice, std::string_view name, std::span<std::uint8_t, kVcedSize> vced,
                    std::span<std::uint8_t, kAcedSize> aced);

// False when size is not 128 or a byte has bit 7 set (voice untouched). The
// clamp counter (when given) is reset to 0 first, then counts clamped values.
// The name is not part of the voice: read it with PrintableName from bytes 57..66.
bool DecodeVmemVoice(const std::uint8_t* bytes, std::size_t size, VoiceParams& voice, int* clampCount = nullptr);

// One packed voice; bytes 84..127 are zero.
void EncodeVmemVoice(const VoiceParams& voice, std::string_view name, std::span<std::uint8_t, kVmemVoiceSize> out);

// 32 voices and their names, voice i at 128 x i.
void EncodeVmemImage(std::span<const VoiceParams, kVmemVoiceCount> voices,
                     std::span<const std::string_view, kVmemVoiceCount> names,
                     std::span<std::uint8_t, kVmemImageSize> out);

}  // namespace tarn
