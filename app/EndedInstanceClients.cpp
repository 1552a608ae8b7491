#include "app/EndedInstanceClients.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>

#include "app/AudioDevices.h"
#include "app/MidiDevices.h"
#include "core/base/Log.h"
#include "midi/MidiPortIo.h"
#include "platform/JackClientsLeft.h"

namespace tarn::app {

namespace {

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// The name itself, or the name numbered as JACK numbers a taken one (and
// as the MIDI inputs number theirs): "Tarnwick MIDI in-01".
bool IsNamed(const std::string& name, const std::string& base) {
  if (name == base) return true;
  const std::string numbered = base + "-";
  return name.size() > numbered.size() && name.compare(0, numbered.size(), numbered) == 0 &&
         std::all_of(name.begin() + static_cast<long>(numbered.size()), name.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

bool IsNamedAnyOf(const std::string& name, std::initializer_list<const char*> bases) {
  return std::any_of(bases.begin(), bases.end(), [&name](const char* base) { return IsNamed(name, base); });
}

// Made by this program alone, and by one instance at a time.
bool IsTheStandalonesOwn(const std::string& name) {
  return IsNamedAnyOf(name, {kAudioClientName, kMidiInClientName, kMidiOutClientName});
}

// The hardware link's, made by a plug-in in a host as well.
bool IsTheLinks(const std::string& name) { return IsNamedAnyOf(name, {kLinkInClient, kLinkOutClient}); }

}  // namespace

std::vector<std::string> ClientsOfAnEndedInstance(const std::vector<std::string>& clients) {
  // Link clients alone are a plug-in's that runs, not an ended instance's.
  if (std::none_of(clients.begin(), clients.end(), &IsTheStandalonesOwn)) return {};
  std::vector<std::string> left;
  std::copy_if(clients.begin(), clients.end(), std::back_inserter(left),
               [](const std::string& name) { return IsTheStandalonesOwn(name) || IsTheLinks(name); });
  return left;
}

void AwaitClientsOfAnEndedInstance(const std::function<bool()>& endAsked, std::chrono::milliseconds bound) {
  // The start's first question to the JACK server: one that stopped
  // answering holds the start here.
  Log("Standalone: looking for JACK clients that an ended instance left");
  const auto started = std::chrono::steady_clock::now();
  bool waited = false;
  const std::vector<std::string> still = platform::AwaitJackClientsGone(
      &ClientsOfAnEndedInstance, bound,
      [&waited](const std::vector<std::string>& names) {
        waited = true;
        Log("Standalone: the JACK server still holds the clients of an instance that ended (%s); waiting for it to "
            "let them go",
            Joined(names).c_str());
      },
      endAsked);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (endAsked()) {
    if (waited) Log("Standalone: no longer waiting for them after %.1f s: asked to end", seconds);
  } else if (!still.empty()) {
    Log("Standalone: the JACK server still holds %s after %.1f s; starting all the same", Joined(still).c_str(),
        seconds);
  } else if (waited) {
    Log("Standalone: the JACK server let them go after %.1f s", seconds);
  }
}

}  // namespace tarn::app
