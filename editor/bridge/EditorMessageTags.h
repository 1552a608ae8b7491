#pragma once
// The numbers of the tagged messages between the plug-in and the editor
// page ("SAMFUI" from the page, "SAMFD" to it). The page keeps the same
// table (editor/page/src/bridge/tags.ts).

namespace tarn::editor {

enum EditorMessageTag : int {
  kParamSchema = -1,            // plug-in to page: the parameter schema JSON
  kResizeEditor = 100,          // page: int32 width, int32 height, little-endian
  kBankState = 200,             // page: the page's patch snapshot, kept as received
  kBankStateRestore = 201,      // plug-in: the stored bank state
  kPresetAction = 202,          // page: JSON {"operation", ...}
  kPresetActionResult = 203,    // plug-in: JSON result
  kPresetLibrary = 204,         // plug-in: JSON library and Performance state
  kUIPrefs = 205,               // both: JSON preferences
  kOpenUrl = 206,               // page: URL text
  kParamRealValue = 207,        // plug-in: records {int32 index, float64 value}
  kMidiPortList = 208,          // plug-in: JSON port list
  kMidiPortSelect = 209,        // page: JSON {"direction", "name"}; empty: refresh
  kMidiPortRefresh = 210,       // page: empty
  kForwardKeyEvent = 212,       // page: JSON key event
  kClipboardWrite = 215,        // page: text
  kClipboardReadRequest = 216,  // page: empty
  kClipboardReadResult = 217,   // plug-in: text
  kMidiLearnRequest = 218,      // page: JSON {"op", ...}
  kMidiLearnState = 219,        // plug-in: JSON
  kMidiLearnActionResult = 220, // plug-in: JSON
  kOpenManualPdf = 221,         // page: language code
  kRequestInit = 222,           // page: empty
};

// The name a tag goes by in log lines ("OnMessage[BankState]: ..."); "?"
// for a number that is no tag.
const char* EditorMessageTagName(int tag);

}  // namespace tarn::editor
