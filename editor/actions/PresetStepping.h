#pragma once
// The previous-preset and next-preset controller actions: the summed steps
// of an idle tick load the neighbour of the current voice (Single) or the
// current Performance in its folder, through the same preset action the
// page sends, which answers the page and sends the library as for a choice
// made there. UI thread.

#include <string>

#include "editor/actions/PresetActions.h"
#include "editor/library/PresetLibrary.h"

namespace tarn {

// The library path of the current voice: the one the last voice action
// loaded or saved, else the page's bank-state "patch"."path" ("builtin:init"
// for the record's start, Init without a path); empty when neither names one.
std::string StoredPatchPath(PresetActions& actions);

// steps != 0. The library's entry lists are made from the folders first when
// either is empty (before any library document).
void StepPreset(PresetActions& actions, PresetLibrary& library, int steps);

}  // namespace tarn
