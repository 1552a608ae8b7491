/*
 * Tells the program's own MIDI ports from the rest by the client part of a listed name, the text
 * before its first colon, with a trailing dash and digits removed. The client list always begins
 * with the link's two clients, gets the named ones appended, and is never changed after
 * construction, so Contains and WithoutOwn only read it.
 */
#include "midi/OwnMidiPorts.h"

#include <algorithm>

#include "midi/MidiPortIo.h"

namespace tarn {

namespace {

// The client without the "-NN" a system adds when the name is taken.
std::string WithoutNumber(const std::string& client) {
  // Example: "Keys-01" has its last dash before "01", which is all digits, so it gives "Keys".
  // "Keys-" (dash last), "Keys-a1" and "Keys" stay as they are.
  const std::size_t dash = client.rfind('-');
  if (dash == std::string::npos || dash + 1 == client.size()) return client;
  const bool digits = std::all_of(client.begin() + static_cast<std::ptrdiff_t>(dash) + 1, client.end(),
                                  [](char c) { return c >= '0' && c <= '9'; });
  return digits ? client.substr(0, dash) : client;
}

}  // namespace

OwnMidiPorts::OwnMidiPorts(const std::vector<std::string>& moreClients) : mClients{kLinkInClient, kLinkOutClient} {
  mClients.insert(mClients.end(), moreClients.begin(), moreClients.end());
}

bool OwnMidiPorts::Contains(const std::string& port) const {
  const std::size_t colon = port.find(':');
  // A name without a colon has no client part, so it is never counted as one of the program's own.
  if (colon == std::string::npos) return false;
  const std::string client = WithoutNumber(port.substr(0, colon));
  return std::find(mClients.begin(), mClients.end(), client) != mClients.end();
}

std::vector<std::string> OwnMidiPorts::WithoutOwn(const std::vector<std::string>& names) const {
  std::vector<std::string> others;
  for (const std::string& name : names) {
    if (!Contains(name)) others.push_back(name);
  }
  return others;
}

}  // namespace tarn
