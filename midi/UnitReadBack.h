#pragma once
// Asking a TX81Z for its copy of what it was sent, and comparing the two.
// The comparison is made as the unit holds the data (voices with their
// names, Performance settings, table values), so that bits a unit does not
// keep cannot make a good copy look bad. UI thread by use.

#include <cstdint>
#include <string>
#include <vector>

#include "midi/HardwareLink.h"
#include "patch/SysExClassifier.h"

namespace tarn {

// Whether the unit can be asked for a bulk of this kind: the 32-voice bank,
// the performance memory, the PCED edit buffer, the program change table,
// the effect data and the two micro-tuning tables.
bool CanReadBack(SysExKind kind);

// What the editor calls the data of a bulk of this kind: "the internal
// voice bank", "the program change table" ...
std::string ReadBackName(SysExKind kind);

// The check that asks the unit on the channel for its copy of a bulk of
// this kind whose data bytes were sent, once the transfer's own message
// afterMessage has gone out; resend are the messages that go again when
// the copy differs. consequence ends the sentence that says the copy
// differs (", so the Performance was not sent." or ".").
TransferCheck ReadBackCheck(SysExKind kind, int channel, const uint8_t* sentData, std::size_t afterMessage,
                            std::vector<std::size_t> resend, const std::string& consequence = ".");

}  // namespace tarn
