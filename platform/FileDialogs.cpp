/*
 * Applies a SaveExtension rule to a chosen save path: ASCII case is ignored, and the extension is
 * appended to the name rather than replacing the one it has.
 */
#include "platform/FileDialogs.h"

#include <algorithm>
#include <cctype>

namespace tarn::platform {

namespace {

std::string AsciiLower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

std::filesystem::path WithSaveExtension(std::filesystem::path chosen, const std::string& extension,
                                        SaveExtension rule) {
  if (extension.empty()) return chosen;
  const std::string own = "." + extension;
  // With extension "twv" under kUnlessOwn, "Lead.TWV" is kept as it is, while "Lead 2.0" has
  // extension ".0" and becomes "Lead 2.0.twv".
  const bool keep = rule == SaveExtension::kWhenNone ? chosen.has_extension()
                                                     : AsciiLower(chosen.extension().string()) == AsciiLower(own);
  if (!keep) chosen += own;
  return chosen;
}

}  // namespace tarn::platform
