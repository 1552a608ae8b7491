#pragma once

#include <string_view>

namespace tarn {

// The editor page: one self-contained UTF-8 HTML document (styles, fonts,
// images and script inline), built from editor/page and compiled in.
std::string_view EmbeddedIndexHtml();

}  // namespace tarn
