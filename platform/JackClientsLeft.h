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

// Waits until the server this process would join holds no client whose
// name left() accepts (clients with ports), at most bound; the names of
// those it still held when the wait gave up (none when it holds none, or
// no server runs). waiting is told their names once, when there are any.
std::vector<std::string> AwaitJackClientsGone(const std::function<bool(const std::string&)>& left,
                                              std::chrono::milliseconds bound,
                                              const std::function<void(const std::vector<std::string>&)>& waiting);

}  // namespace tarn::platform
