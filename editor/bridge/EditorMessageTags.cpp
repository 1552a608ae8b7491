/*
 * Maps each editor message tag number to the short name that log lines use, so a log can name a
 * tag without the reader looking up its number; any number outside the tag table comes back as
 * "?".
 */
#include "editor/bridge/EditorMessageTags.h"

namespace tarn::editor {

// A plain switch over the enum: a tag added to EditorMessageTags.h shows as "?" in the logs until
// it gets its own case here.
const char* EditorMessageTagName(int tag) {
  switch (tag) {
    case kParamSchema: return "ParamSchema";
    case kResizeEditor: return "ResizeEditor";
    case kBankState: return "BankState";
    case kBankStateRestore: return "BankStateRestore";
    case kPresetAction: return "PresetAction";
    case kPresetActionResult: return "PresetActionResult";
    case kPresetLibrary: return "PresetLibrary";
    case kUIPrefs: return "UIPrefs";
    case kOpenUrl: return "OpenUrl";
    case kParamRealValue: return "ParamRealValue";
    case kMidiPortList: return "MidiPortList";
    case kMidiPortSelect: return "MidiPortSelect";
    case kMidiPortRefresh: return "MidiPortRefresh";
    case kForwardKeyEvent: return "ForwardKeyEvent";
    case kClipboardWrite: return "ClipboardWrite";
    case kClipboardReadRequest: return "ClipboardReadRequest";
    case kClipboardReadResult: return "ClipboardReadResult";
    case kMidiLearnRequest: return "MidiLearnRequest";
    case kMidiLearnState: return "MidiLearnState";
    case kMidiLearnActionResult: return "MidiLearnActionResult";
    case kOpenManualPdf: return "OpenManualPdf";
    case kRequestInit: return "RequestInit";
    default: return "?";
  }
}

}  // namespace tarn::editor
