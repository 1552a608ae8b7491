#pragma once
// The program's own JACK audio client: output ports filled by a render
// function on JACK's process thread and connected to the playback ports of
// one device (a client of the server with audio ports, "system" for the
// sound card). Its server going away is only noted on JACK's thread (one
// atomic flag); the client is closed on the owner's thread, by Stop or when
// the server watch lets go of the old server's clients, and JACK's threads
// never run code of ours that closing it could cut short.
// Everything here runs on one thread (the UI thread) except the render
// function.

#include <jack/types.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/JackServerWatch.h"

namespace tarn::platform {

// One device as the server's audio ports show it: the ports of one client.
struct JackAudioDevice {
  std::string name;       // the client's name: its ports' names up to the colon
  unsigned playback = 0;  // ports that take sound: the channels to play on
  unsigned capture = 0;   // ports that give sound
};

class JackAudioOutput final : private JackClientOwner {
 public:
  // Fills frames samples of each of channels buffers; JACK's process thread.
  using RenderFunction = void (*)(float* const* channels, int channelCount, int frames, void* user);
  static constexpr int kMaxChannels = 2;

  JackAudioOutput() = default;
  ~JackAudioOutput();
  JackAudioOutput(const JackAudioOutput&) = delete;
  JackAudioOutput& operator=(const JackAudioOutput&) = delete;

  // The devices of the server the process reaches, in the order of the
  // server's ports, and the server's rate; nothing (and 0) while no server
  // answers. Lists through the server watch, which keeps its client while
  // this object is registered with it (until its server goes).
  std::vector<JackAudioDevice> Devices(unsigned& sampleRate);

  // Opens the client clientName with channels output ports ("outport 0",
  // ...), activates it and connects its ports to the first playback ports
  // of device. bufferFrames becomes the server's period. False with the
  // reason in error; nothing stays open then.
  bool Start(const std::string& clientName, const std::string& device, int channels, unsigned sampleRate,
             RenderFunction render, void* user, unsigned& bufferFrames, std::string& error);
  // Deactivates and closes the client; nothing without one. When its
  // server had gone, the server watch hears of it first.
  void Stop();
  bool Open() const { return mClient != nullptr; }
  // Open, active and its server still there.
  bool Running() const { return mClient != nullptr && mActive && !mServerGone.load(std::memory_order_acquire); }

 private:
  static int Process(jack_nframes_t frames, void* self);
  static void OnServerGone(void* self);
  void ReleaseJackClients() override;
  void Watch();
  void Close();

  jack_client_t* mClient = nullptr;
  jack_port_t* mPorts[kMaxChannels] = {nullptr, nullptr};
  int mChannels = 0;
  bool mActive = false;
  bool mWatched = false;  // registered with the server watch
  uint64_t mLife = 0;     // the server's life the client belongs to
  RenderFunction mRender = nullptr;
  void* mUser = nullptr;
  std::atomic<bool> mServerGone{false};
};

}  // namespace tarn::platform
