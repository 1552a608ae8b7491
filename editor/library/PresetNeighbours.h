#pragma once
// Stepping through presets: the neighbour of the current preset within its
// folder, in the order the menus show, wrapping at both ends.

#include <string>
#include <string_view>
#include <vector>

#include "editor/library/LibraryListing.h"

namespace tarn {

// The library path step places away from current among the entries in
// current's folder (sorted with LessPresetEntry), wrapping around as often
// as needed; empty when current is empty or not listed, the step is 0, or
// the folder holds no other entry. The Init voice alone at the top steps
// among all entries in the menus' order instead (next: the first voice).
std::string FindNeighbourPreset(const std::vector<PresetLibraryEntry>& entries, std::string_view current, int step);

}  // namespace tarn
