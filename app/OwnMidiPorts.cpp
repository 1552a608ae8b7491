#include "app/OwnMidiPorts.h"

#include <algorithm>

#include "app/MidiDevices.h"
#include "midi/MidiPortIo.h"

namespace tarn::app {

namespace {

// The client without the "-NN" a system adds when the name is taken.
std::string WithoutNumber(const std::string& client) {
  const std::size_t dash = client.rfind('-');
  if (dash == std::string::npos || dash + 1 == client.size()) return client;
  const bool digits = std::all_of(client.begin() + static_cast<std::ptrdiff_t>(dash) + 1, client.end(),
                                  [](char c) { return c >= '0' && c <= '9'; });
  return digits ? client.substr(0, dash) : client;
}

}  // namespace

bool IsOwnMidiPort(const std::string& name) {
  const std::size_t colon = name.find(':');
  if (colon == std::string::npos) return false;
  const std::string client = WithoutNumber(name.substr(0, colon));
  for (const char* own : {kMidiInClientName, kMidiOutClientName, kMidiListClientName, kLinkInClient, kLinkOutClient}) {
    if (client == own) return true;
  }
  return false;
}

}  // namespace tarn::app
