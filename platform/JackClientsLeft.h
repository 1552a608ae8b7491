#pragma once
// Clients that a program which ended left on its JACK server. A program
// killed (or ended by its quit's bound) while its clients run leaves them to
// the server, which drops such a client only once it has waited its client
// timeout for it; a program that joins the server meanwhile can stay
// silent for good. Asked without a client of our own joining: the asking
// client is never activated.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace tarn::platform {

// Of the clients with ports, those that left() picks.
using ClientsPicked = std::function<std::vector<std::string>(const std::vector<std::string>& clients)>;

// Waits until the server this process would join holds no client that
// left() picks among those with ports, at most bound, and no longer once
// stop() says so; the names of those it still held when the wait ended
// (none when it holds none, or no server runs). waiting is told their
// names once, when there are any.
std::vector<std::string> AwaitJackClientsGone(const ClientsPicked& left, std::chrono::milliseconds bound,
                                              const std::function<void(const std::vector<std::string>&)>& waiting,
                                              const std::function<bool()>& stop);

}  // namespace tarn::platform
