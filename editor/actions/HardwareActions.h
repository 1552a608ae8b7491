#pragma once
// The preset actions that start work with a real TX81Z:
// "sendPerformanceToHardware", "requestHardwareDump", "dumpVoiceToHardware",
// "dumpTableToHardware" and "importFromHardware". Each checks the request,
// sends what goes out at once and hands the rest to the hardware link,
// which answers when the work ends. ("cancelHardwarePerformanceRead" is the dispatcher's own.) UI thread.

#include "editor/actions/PresetActions.h"
#include "editor/actions/TransferActionPlug.h"

namespace tarn {

void RegisterHardwareActions(PresetActions& actions, TransferActionPlug& transfers);

}  // namespace tarn
