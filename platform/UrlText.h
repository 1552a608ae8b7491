#pragma once
// What counts as a web address the system may hand to the user's browser.

#include <string_view>

namespace tarn::platform {

// Starts with "https://" or "http://" (in lower case, as written), names
// something after it, and holds no blank or control character that could
// change what the opener is given.
inline bool IsOpenableWebUrl(std::string_view url) {
  std::string_view rest;
  if (url.starts_with("https://")) {
    rest = url.substr(8);
  } else if (url.starts_with("http://")) {
    rest = url.substr(7);
  } else {
    return false;
  }
  if (rest.empty()) return false;
  for (char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F) return false;
  }
  return true;
}

// The same, and encrypted: only these are opened for links that the page
// follows out of itself.
inline bool IsSecureWebUrl(std::string_view url) { return url.starts_with("https://") && IsOpenableWebUrl(url); }

}  // namespace tarn::platform
