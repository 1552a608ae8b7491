#include <jack/jack.h>

#include <set>
#include <thread>

#include "platform/CloseOnExec.h"
#include "platform/JackClientsLeft.h"
#include "platform/JackServerWatch.h"
#include "platform/MidiStackMessages.h"

namespace tarn::platform {

namespace {

constexpr auto kLookEvery = std::chrono::milliseconds(50);

// The clients left() picks among those that have ports now.
std::vector<std::string> ClientsLeft(jack_client_t* client, const ClientsPicked& left) {
  std::set<std::string> names;
  const char** ports = jack_get_ports(client, nullptr, nullptr, 0);
  for (const char** port = ports; port != nullptr && *port != nullptr; ++port) {
    const std::string full = *port;
    names.insert(full.substr(0, full.find(':')));
  }
  if (ports != nullptr) jack_free(ports);
  return left({names.begin(), names.end()});
}

}  // namespace

std::vector<std::string> AwaitJackClientsGone(const ClientsPicked& left, std::chrono::milliseconds bound,
                                              const std::function<void(const std::vector<std::string>&)>& waiting,
                                              const std::function<bool()>& stop) {
  if (stop()) return {};
  const JackMessageScope messages;
  const CloseOnExecForNewDescriptors ownSockets;
  jack_status_t status{};
  jack_client_t* client = jack_client_open("Tarnwick start", JackNoStartServer, &status);
  if (client == nullptr) return {};
  const auto until = std::chrono::steady_clock::now() + bound;
  std::vector<std::string> names = ClientsLeft(client, left);
  if (!names.empty()) waiting(names);
  while (!names.empty() && std::chrono::steady_clock::now() < until && !stop()) {
    std::this_thread::sleep_for(kLookEvery);
    names = ClientsLeft(client, left);
  }
  // Closed as every client of ours is: a client of the process that hears
  // of others' ends (the server watch, when it runs) is told of this one
  // before the next close.
  JackServerWatch::Instance().CloseOwnClient(client, false);
  return names;
}

}  // namespace tarn::platform
