#pragma once
// Which MIDI ports are this program's own, told by the client other
// programs see them under: "client:port" on JACK, "client:port 130:0" on
// the ALSA sequencer, under any number the system gave a taken name
// ("Tarnwick MIDI out-01"). Such a port is never offered or joined: the
// program would hear what it sends itself, a loop that repeats every
// message. The hardware link's two clients are always among them; the
// program around the plug-in object names its own (the standalone's inputs
// and output).

#include <string>
#include <vector>

namespace tarn {

class OwnMidiPorts {
 public:
  // The link's clients and those named.
  explicit OwnMidiPorts(const std::vector<std::string>& moreClients = {});

  // port as a MIDI system lists it.
  bool Contains(const std::string& port) const;
  // names without the program's own, in their order.
  std::vector<std::string> WithoutOwn(const std::vector<std::string>& names) const;

 private:
  std::vector<std::string> mClients;
};

}  // namespace tarn
