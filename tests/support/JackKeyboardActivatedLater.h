#pragma once
// A keyboard whose JACK port is there before its client is active, as every
// JACK program's ports are between registering them and activating its
// client (a moment on an idle machine, seconds on a loaded one): listed by
// the server, but JACK refuses to connect it until Activate. Sends whole
// messages as JackKeyboard does, once active.
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tarn::test {

class JackKeyboardActivatedLater {
 public:
  explicit JackKeyboardActivatedLater(const std::string& client = "keys", const std::string& port = "out") {
    mQueue = jack_ringbuffer_create(4096);
    mClient = jack_client_open(client.c_str(), JackNoStartServer, nullptr);
    if (mClient == nullptr) return;
    mPort = jack_port_register(mClient, port.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(mClient, &Process, this);
  }
  ~JackKeyboardActivatedLater() {
    if (mClient != nullptr) jack_client_close(mClient);
    jack_ringbuffer_free(mQueue);
  }
  JackKeyboardActivatedLater(const JackKeyboardActivatedLater&) = delete;
  JackKeyboardActivatedLater& operator=(const JackKeyboardActivatedLater&) = delete;

  bool Ok() const { return mPort != nullptr; }
  bool Activate() { return jack_activate(mClient) == 0; }

  // One message (of at most 255 bytes), sent whole in the next period once active.
  void Send(const std::vector<unsigned char>& message) {
    if (message.empty() || message.size() > 255 || jack_ringbuffer_write_space(mQueue) < message.size() + 1) return;
    const auto size = static_cast<char>(message.size());
    jack_ringbuffer_write(mQueue, &size, 1);
    jack_ringbuffer_write(mQueue, reinterpret_cast<const char*>(message.data()), message.size());
  }

 private:
  static int Process(jack_nframes_t frames, void* self) {
    auto* keys = static_cast<JackKeyboardActivatedLater*>(self);
    void* buffer = jack_port_get_buffer(keys->mPort, frames);
    jack_midi_clear_buffer(buffer);
    unsigned char size = 0;
    while (jack_ringbuffer_peek(keys->mQueue, reinterpret_cast<char*>(&size), 1) == 1 &&
           jack_ringbuffer_read_space(keys->mQueue) >= size + 1u) {
      jack_ringbuffer_read_advance(keys->mQueue, 1);
      jack_midi_data_t bytes[255];
      jack_ringbuffer_read(keys->mQueue, reinterpret_cast<char*>(bytes), size);
      jack_midi_event_write(buffer, 0, bytes, size);
    }
    return 0;
  }

  jack_ringbuffer_t* mQueue = nullptr;
  jack_client_t* mClient = nullptr;
  jack_port_t* mPort = nullptr;
};

}  // namespace tarn::test
