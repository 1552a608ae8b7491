// The MIDI stack of a Linux machine: the kernel release, RtMidi's version
// and back-ends, the ALSA sequencer device and the JACK server.
#include <jack/jack.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <RtMidi.h>

#include <cstdlib>
#include <fstream>

#include "platform/MidiStack.h"
#include "platform/MidiStackMessages.h"

namespace tarn::platform {

namespace {

constexpr const char* kSequencerDevice = "/dev/snd/seq";

// "Advanced Linux Sound Architecture Driver Version k6.1.0." gives "k6.1.0".
std::string AlsaDriverVersion() {
  std::ifstream file("/proc/asound/version");
  std::string line;
  if (!file || !std::getline(file, line)) return {};
  const std::string marker = "Version ";
  const std::size_t at = line.rfind(marker);
  std::string version = at == std::string::npos ? line : line.substr(at + marker.size());
  while (!version.empty() && (version.back() == '.' || version.back() == ' ')) version.pop_back();
  return version;
}

class LinuxMidiStack final : public MidiStackQuery {
 public:
  std::optional<OsRelease> OperatingSystem() const override {
    utsname name{};
    if (::uname(&name) != 0) return std::nullopt;
    return OsRelease{name.sysname, name.release};
  }

  MidiLibraryInfo MidiLibrary() const override {
    MidiLibraryInfo info;
    info.version = RtMidi::getVersion();
    std::vector<RtMidi::Api> apis;
    RtMidi::getCompiledApi(apis);
    for (RtMidi::Api api : apis) info.apis.push_back(RtMidi::getApiName(api));
    return info;
  }

  SequencerInfo Sequencer() const override {
    SequencerInfo info;
    info.device = kSequencerDevice;
    info.present = ::access(kSequencerDevice, F_OK) == 0;
    if (info.present) info.version = AlsaDriverVersion();
    return info;
  }

  AudioServerInfo JackServer() const override {
    AudioServerInfo info;
    const char* name = std::getenv("JACK_DEFAULT_SERVER");
    info.name = name != nullptr && *name != '\0' ? name : "default";
    // The server library reports a missing server; the log line that the
    // answer becomes says it once instead.
    const JackMessageScope quiet(JackMessageScope::Route::kQuiet);
    jack_status_t status{};
    jack_client_t* client = jack_client_open("TarnwickProbe", JackNoStartServer, &status);
    if (client != nullptr) {
      info.reachable = true;
      info.sampleRate = jack_get_sample_rate(client);
      jack_client_close(client);
    }
    info.status = static_cast<unsigned>(status);
    return info;
  }
};

}  // namespace

const MidiStackQuery& SystemMidiStack() {
  static const LinuxMidiStack stack;
  return stack;
}

}  // namespace tarn::platform
