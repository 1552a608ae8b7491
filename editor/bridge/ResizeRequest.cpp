/*
 * Decodes the two int32 fields of a resize payload by assembling the bytes one by one, so the
 * result does not depend on the host's byte order.
 */
#include "editor/bridge/ResizeRequest.h"

#include "core/base/Log.h"

namespace tarn::editor {

namespace {

int32_t ReadInt32Le(const uint8_t* bytes) {
  const uint32_t value = uint32_t{bytes[0]} | (uint32_t{bytes[1]} << 8) | (uint32_t{bytes[2]} << 16) |
                         (uint32_t{bytes[3]} << 24);
  // Example: the bytes 8C 05 00 00 give 1420. When the top bit is set, the value comes out
  // negative and is passed on unclamped.
  return static_cast<int32_t>(value);
}

}  // namespace

std::optional<platform::PixelSize> ReadResizeRequest(std::span<const uint8_t> payload) {
  if (payload.size() < kResizeRequestBytes) {
    Log("OnMessage[ResizeEditor]: bad payload (size=%d)", static_cast<int>(payload.size()));
    return std::nullopt;
  }
  return platform::PixelSize{ReadInt32Le(payload.data()), ReadInt32Le(payload.data() + 4)};
}

}  // namespace tarn::editor
