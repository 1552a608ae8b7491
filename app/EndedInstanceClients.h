#pragma once
// A start first waits, a while at most, until the JACK server has let go of
// the clients that an instance which ended left on it (killed, or ended by
// its quit's bound while a close hung): the server drops them only after
// its client timeout, and an instance that joined the server meanwhile
// stayed silent for good. Only this program's own client names count, also
// as JACK numbers a name that was taken ("Tarnwick-01"): its audio and MIDI
// clients, which no other instance has while this one holds the instance
// lock, and its hardware link's, which a plug-in in a host makes too and
// which therefore count only beside one of the others.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace tarn::app {

// Longer than a JACK server's client timeout is usually set (a few seconds
// at most).
inline constexpr std::chrono::milliseconds kLongestWaitForEndedClients{20000};

// Of the clients on the server, those an instance of this program that
// ended would have left.
std::vector<std::string> ClientsOfAnEndedInstance(const std::vector<std::string>& clients);

// Logs what it waited for, and for how long. A request to end (endAsked)
// ends the wait at once.
void AwaitClientsOfAnEndedInstance(const std::function<bool()>& endAsked,
                                   std::chrono::milliseconds bound = kLongestWaitForEndedClients);

}  // namespace tarn::app
