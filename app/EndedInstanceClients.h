#pragma once
// A start first waits, a while at most, until the JACK server has let go of
// the clients that an instance which ended left on it (killed, or ended by
// its quit's bound while a close hung): the server drops them only after
// its client timeout, and an instance that joined the server meanwhile
// stayed silent for good. Only this program's own client names count (its
// audio and MIDI clients): while this instance holds the instance lock, no
// other instance has them.

#include <chrono>
#include <string>

namespace tarn::app {

// Longer than a JACK server's client timeout is usually set (a few seconds
// at most).
inline constexpr std::chrono::milliseconds kLongestWaitForEndedClients{20000};

// Whether a JACK client of that name is one of this program's own.
bool IsStandaloneClient(const std::string& name);

// Logs what it waited for, and for how long.
void AwaitClientsOfAnEndedInstance(std::chrono::milliseconds bound = kLongestWaitForEndedClients);

}  // namespace tarn::app
