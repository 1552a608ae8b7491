#pragma once
// A keyboard for tests: a JACK MIDI output port of this process ("keys:out"
// by default) that other clients listen to. Messages wait in a ring buffer
// for the client's next period. RtMidi's JACK output is not used for it:
// its destructor frees its ring buffer while its client may still be in a
// period (a test that made and dropped twenty of them crashed in
// jack_ringbuffer_peek); this one closes its client before the buffer goes.
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <cstdint>
#include <vector>

namespace tarn::test {

class JackKeyboard {
 public:
  explicit JackKeyboard(const char* client = "keys", const char* port = "out")
      : mBuffer(jack_ringbuffer_create(16384)) {
    mClient = jack_client_open(client, JackNoStartServer, nullptr);
    if (mClient == nullptr) return;
    mPort = jack_port_register(mClient, port, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(mClient, &Process, this);
    jack_activate(mClient);
  }
  ~JackKeyboard() {
    if (mClient != nullptr) {
      jack_deactivate(mClient);
      jack_client_close(mClient);
    }
    jack_ringbuffer_free(mBuffer);
  }
  JackKeyboard(const JackKeyboard&) = delete;
  JackKeyboard& operator=(const JackKeyboard&) = delete;

  bool Ok() const { return mClient != nullptr && mPort != nullptr; }

  // One message, sent in the next period; dropped when the buffer is full.
  void Send(const std::vector<unsigned char>& message) {
    const auto size = static_cast<uint32_t>(message.size());
    if (size == 0 || jack_ringbuffer_write_space(mBuffer) < sizeof size + size) return;
    jack_ringbuffer_write(mBuffer, reinterpret_cast<const char*>(&size), sizeof size);
    jack_ringbuffer_write(mBuffer, reinterpret_cast<const char*>(message.data()), size);
  }

 private:
  static int Process(jack_nframes_t frames, void* self) {
    auto* keyboard = static_cast<JackKeyboard*>(self);
    void* port = jack_port_get_buffer(keyboard->mPort, frames);
    jack_midi_clear_buffer(port);
    uint32_t size = 0;
    while (jack_ringbuffer_read_space(keyboard->mBuffer) >= sizeof size) {
      jack_ringbuffer_peek(keyboard->mBuffer, reinterpret_cast<char*>(&size), sizeof size);
      if (jack_ringbuffer_read_space(keyboard->mBuffer) < sizeof size + size) break;
      jack_ringbuffer_read_advance(keyboard->mBuffer, sizeof size);
      jack_midi_data_t* event = jack_midi_event_reserve(port, 0, size);
      if (event != nullptr) {
        jack_ringbuffer_read(keyboard->mBuffer, reinterpret_cast<char*>(event), size);
      } else {
        jack_ringbuffer_read_advance(keyboard->mBuffer, size);
      }
    }
    return 0;
  }

  jack_ringbuffer_t* mBuffer;
  jack_client_t* mClient = nullptr;
  jack_port_t* mPort = nullptr;
};

}  // namespace tarn::test
