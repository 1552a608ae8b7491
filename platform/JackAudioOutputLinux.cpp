#include <jack/jack.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/CloseOnExec.h"
#include "platform/JackAudioOutput.h"
#include "platform/MidiStackMessages.h"
#include "platform/Uncancelled.h"

namespace tarn::platform {

namespace {

// The client part of a full port name ("system:playback_1" gives
// "system"); empty without a colon.
std::string ClientOf(const std::string& port) {
  const std::size_t colon = port.find(':');
  return colon == std::string::npos ? std::string() : port.substr(0, colon);
}

// The full names of the audio ports of one device that take sound.
std::vector<std::string> PlaybackPorts(const std::string& device) {
  std::vector<std::string> ports;
  for (std::string& port : JackServerWatch::Instance().Ports(JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput)) {
    if (ClientOf(port) == device) ports.push_back(std::move(port));
  }
  return ports;
}

}  // namespace

JackAudioOutput::~JackAudioOutput() { Stop(); }

void JackAudioOutput::Watch() {
  if (mWatched) return;
  JackServerWatch::Instance().Register(this);
  mWatched = true;
}

std::vector<JackAudioDevice> JackAudioOutput::Devices(unsigned& sampleRate) {
  JackServerWatch& watch = JackServerWatch::Instance();
  // Asked first: a server that went away lets go of its clients, and the
  // registration with them.
  watch.LetGoIfGone();
  Watch();
  std::vector<JackAudioDevice> devices;
  const auto device = [&devices](const std::string& port) -> JackAudioDevice* {
    const std::string client = ClientOf(port);
    if (client.empty()) return nullptr;
    const auto found =
        std::find_if(devices.begin(), devices.end(), [&](const JackAudioDevice& d) { return d.name == client; });
    if (found != devices.end()) return &*found;
    devices.push_back({client, 0, 0});
    return &devices.back();
  };
  for (const std::string& port : watch.Ports(JACK_DEFAULT_AUDIO_TYPE, 0)) device(port);
  for (const std::string& port : watch.Ports(JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput)) {
    if (JackAudioDevice* d = device(port)) ++d->playback;
  }
  for (const std::string& port : watch.Ports(JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput)) {
    if (JackAudioDevice* d = device(port)) ++d->capture;
  }
  sampleRate = devices.empty() ? 0 : watch.SampleRate();
  return devices;
}

bool JackAudioOutput::Start(const std::string& clientName, const std::string& device, int channels,
                            unsigned sampleRate, RenderFunction render, void* user, unsigned& bufferFrames,
                            std::string& error) {
  Stop();
  error.clear();
  if (channels < 1 || channels > kMaxChannels || render == nullptr) {
    error = "the JACK output takes 1 or 2 channels.";
    return false;
  }
  JackServerWatch& watch = JackServerWatch::Instance();
  const uint64_t life = watch.Life();
  if (life == 0) {
    error = "the JACK server does not answer.";
    return false;
  }
  // From here on the watch lets go of this client with the others when the
  // server goes.
  Watch();
  const std::vector<std::string> targets = PlaybackPorts(device);
  if (targets.size() < static_cast<std::size_t>(channels)) {
    error = "the JACK device \"" + device + "\" has too few playback ports (" + std::to_string(targets.size()) +
            ") for the instrument's " + std::to_string(channels) + " channels.";
    return false;
  }
  const JackMessageScope messages;
  jack_status_t status{};
  {
    const CloseOnExecForNewDescriptors ownSockets;
    mClient = jack_client_open(clientName.c_str(), JackNoStartServer, &status);
  }
  if (mClient == nullptr) {
    error = "no JACK client could be opened (JACK status " + std::to_string(static_cast<unsigned>(status)) + ").";
    return false;
  }
  mLife = life;
  mServerGone.store(false, std::memory_order_release);
  const unsigned serverRate = jack_get_sample_rate(mClient);
  if (serverRate != sampleRate) {
    error = "the JACK server runs at " + std::to_string(serverRate) + " Hz, not at " + std::to_string(sampleRate) +
            " Hz.";
    Close();
    return false;
  }
  mChannels = channels;
  mRender = render;
  mUser = user;
  for (int c = 0; c < channels; ++c) {
    // The names a JACK graph (and a session that saved its connections)
    // has always known for this program's outputs.
    const std::string name = "outport " + std::to_string(c);
    mPorts[c] = jack_port_register(mClient, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    if (mPorts[c] == nullptr) {
      error = "the JACK port \"" + name + "\" could not be made.";
      Close();
      return false;
    }
  }
  jack_set_process_callback(mClient, &JackAudioOutput::Process, this);
  jack_on_shutdown(mClient, &JackAudioOutput::OnServerGone, this);
  bufferFrames = jack_get_buffer_size(mClient);
  if (jack_activate(mClient) != 0) {
    error = "the JACK client could not be activated.";
    Close();
    return false;
  }
  mActive = true;
  for (int c = 0; c < channels; ++c) {
    const int result = jack_connect(mClient, jack_port_name(mPorts[c]), targets[static_cast<std::size_t>(c)].c_str());
    if (result != 0 && result != EEXIST) {
      error = "the JACK port \"" + targets[static_cast<std::size_t>(c)] + "\" could not be connected.";
      Close();
      return false;
    }
  }
  return true;
}

void JackAudioOutput::Stop() {
  if (mClient != nullptr && mServerGone.load(std::memory_order_acquire)) {
    // Every client of a server that went away goes, not only this one,
    // before anything opens a client of its successor (which would make
    // JACK's library free them itself); this one goes with them.
    JackServerWatch::Instance().ServerGone(mLife);
  }
  Close();
  if (mWatched) {
    mWatched = false;
    JackServerWatch::Instance().Unregister(this);
  }
}

void JackAudioOutput::ReleaseJackClients() {
  Close();
  mWatched = false;
  JackServerWatch::Instance().Unregister(this);
}

void JackAudioOutput::Close() {
  if (mClient == nullptr) return;
  JackServerWatch::Instance().CloseOwnClient(mClient, mActive);
  mClient = nullptr;
  mActive = false;
  mLife = 0;
  for (jack_port_t*& port : mPorts) port = nullptr;
}

int JackAudioOutput::Process(jack_nframes_t frames, void* self) {
  auto* output = static_cast<JackAudioOutput*>(self);
  RunUncancelled([output, frames] {
    float* buffers[kMaxChannels] = {nullptr, nullptr};
    for (int c = 0; c < output->mChannels; ++c) {
      buffers[c] = static_cast<float*>(jack_port_get_buffer(output->mPorts[c], frames));
    }
    output->mRender(buffers, output->mChannels, static_cast<int>(frames), output->mUser);
  });
  return 0;
}

void JackAudioOutput::OnServerGone(void* self) {
  // JACK's thread of this client, as it ends: nothing but the flag.
  static_cast<JackAudioOutput*>(self)->mServerGone.store(true, std::memory_order_release);
}

}  // namespace tarn::platform
