#include "app/EndedInstanceClients.h"

#include <algorithm>
#include <vector>

#include "app/AudioDevices.h"
#include "app/MidiDevices.h"
#include "core/base/Log.h"
#include "platform/JackClientsLeft.h"

namespace tarn::app {

namespace {

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

}  // namespace

bool IsStandaloneClient(const std::string& name) {
  const std::string in = kMidiInClientName;
  // JACK numbers a taken name: "Tarnwick MIDI in-01".
  const bool numberedIn = name.size() > in.size() + 1 && name.compare(0, in.size() + 1, in + "-") == 0 &&
                          std::all_of(name.begin() + static_cast<long>(in.size()) + 1, name.end(),
                                      [](char c) { return c >= '0' && c <= '9'; });
  return name == kAudioClientName || name == in || numberedIn || name == kMidiOutClientName;
}

void AwaitClientsOfAnEndedInstance(std::chrono::milliseconds bound) {
  const auto started = std::chrono::steady_clock::now();
  bool waited = false;
  const std::vector<std::string> still =
      platform::AwaitJackClientsGone(&IsStandaloneClient, bound, [&waited](const std::vector<std::string>& names) {
        waited = true;
        Log("Standalone: the JACK server still holds the clients of an instance that ended (%s); waiting for it to "
            "let them go",
            Joined(names).c_str());
      });
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (!still.empty()) {
    Log("Standalone: the JACK server still holds %s after %.1f s; starting all the same", Joined(still).c_str(),
        seconds);
  } else if (waited) {
    Log("Standalone: the JACK server let them go after %.1f s", seconds);
  }
}

}  // namespace tarn::app
