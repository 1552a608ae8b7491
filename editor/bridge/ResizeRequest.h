#pragma once
// The page's request for a new editor size ("ResizeEditor"): the width and
// height in logical pixels as two little-endian int32, read the same way
// by the standalone's bridge and the plug-ins' sizing.

#include <cstdint>
#include <optional>
#include <span>

#include "platform/NativeWindow.h"

namespace tarn::editor {

inline constexpr std::size_t kResizeRequestBytes = 8;

// The size asked for, unclamped; nothing (and a log line) when the payload
// is shorter than 8 bytes. Bytes after the eighth are ignored.
std::optional<platform::PixelSize> ReadResizeRequest(std::span<const uint8_t> payload);

}  // namespace tarn::editor
