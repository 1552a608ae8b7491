#pragma once
// The preset actions that read and write TX81Z System Exclusive files:
// "importSysExFile" (a ".syx" file, a Standard MIDI File or headerless bank
// data into library files), "dumpSysExFileToHardware" (a file's messages to
// the unit), "exportVoiceBankFile" (32 library voices as one bank in a
// Standard MIDI File) and "exportSysExFile" (the Single voice or the current
// Performance as a Standard MIDI File). UI thread only.

#include <cstddef>

#include "editor/actions/PresetActions.h"
#include "editor/actions/TransferActionPlug.h"

namespace tarn {

// The largest file the import and the dump read. The unit's whole memory is
// under 8 KB of messages and a collection of banks some hundreds of
// kilobytes; this holds a thousand banks. A larger file is refused unread.
inline constexpr std::size_t kMaxSysExFileBytes = 4u << 20;

// "importSysExFile", "exportVoiceBankFile" and "exportSysExFile".
void RegisterSysExFileActions(PresetActions& actions, TransferStatePlug& state);
// "dumpSysExFileToHardware".
void RegisterSysExDumpAction(PresetActions& actions, TransferActionPlug& transfers);

}  // namespace tarn
