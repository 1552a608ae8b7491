#pragma once
// The factory presets compiled into the program: one row per preset file
// kept in the source tree under editor/library/factory/, made into this
// table when the program is built. A row's path is relative to the library
// root with "/" separators and exactly one category folder
// ("Voices/Bass/Fat Bass.twv", "Performances/Split/Piano Bass.twp"); its
// text is the whole file, ending with a newline. Rows are sorted by path,
// byte for byte.

#include <span>
#include <string_view>

namespace tarn {

struct FactoryPresetRow {
  std::string_view path;
  std::string_view text;
};

std::span<const FactoryPresetRow> FactoryPresetTable();

}  // namespace tarn
