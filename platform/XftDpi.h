#pragma once
// The display's DPI as X announces it to every program: the resource
// "Xft.dpi" in the root window's resource text.

#include <cstdlib>
#include <string>
#include <string_view>

namespace tarn::platform {

// The value of "Xft.dpi" in a resource text ("Xft.dpi:\t144\n..."); 0 when
// it is not there.
inline float XftDpiFromResources(std::string_view resources) {
  constexpr std::string_view kKey = "Xft.dpi:";
  std::size_t at = 0;
  while ((at = resources.find(kKey, at)) != std::string_view::npos) {
    if (at == 0 || resources[at - 1] == '\n') {
      const std::string value(resources.substr(at + kKey.size(), 32));
      return std::strtof(value.c_str(), nullptr);
    }
    at += kKey.size();
  }
  return 0.0f;
}

}  // namespace tarn::platform
