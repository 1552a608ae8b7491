#pragma once
// The preset actions that read and write TX81Z System Exclusive files:
// "importSysExFile" (a ".syx" file, a Standard MIDI File or headerless bank
// data into library files), "dumpSysExFileToHardware" (a file's messages to
// the unit), "exportVoiceBankFile" (32 library voices as one bank in a
// Standard MIDI File) and "exportSysExFile" (the Single voice or the current
// Performance as a Standard MIDI File). UI thread only.

#include "editor/actions/PresetActions.h"
#include "editor/actions/TransferActionPlug.h"

namespace tarn {

// "importSysExFile", "exportVoiceBankFile" and "exportSysExFile".
void RegisterSysExFileActions(PresetActions& actions, TransferStatePlug& state);
// "dumpSysExFileToHardware".
void RegisterSysExDumpAction(PresetActions& actions, TransferActionPlug& transfers);

}  // namespace tarn
