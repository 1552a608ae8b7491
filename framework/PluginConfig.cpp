/*
 * Formats a packed version number as dotted text and parses dash-joined audio channel counts.
 */
#include "framework/PluginConfig.h"

#include <charconv>

namespace tarn {

// 0x00010203 gives "1.2.3": the bits above 16 make the major, then one byte each for minor and
// patch.
std::string VersionText(uint32_t version) {
  return std::to_string(version >> 16) + "." + std::to_string((version >> 8) & 0xFF) + "." +
         std::to_string(version & 0xFF);
}

namespace {

bool ParseCount(std::string_view text, int& count) {
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  return error == std::errc() && end == text.data() + text.size() && count >= 0;
}

}  // namespace

bool ParseChannelIo(std::string_view text, ChannelCounts& counts) {
  const size_t dash = text.find('-');
  if (dash == std::string_view::npos) return false;
  // Both counts go into a copy, so counts stays untouched when either half fails, as with "0-x".
  ChannelCounts parsed;
  if (!ParseCount(text.substr(0, dash), parsed.inputs) || !ParseCount(text.substr(dash + 1), parsed.outputs)) {
    return false;
  }
  counts = parsed;
  return true;
}

}  // namespace tarn
