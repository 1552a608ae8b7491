#pragma once
// A keyboard whose JACK port is there before its client is active, as every
// JACK program's ports are between registering them and activating its
// client (a moment on an idle machine, seconds on a loaded one): listed by
// the server, but JACK refuses to connect it until Activate. Sends whole
// messages as JackKeyboard does, once active. Given the name of a receiving
// port too, it is a MIDI interface's program: that port keeps what arrives
// on it, message by message.
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tarn::test {

class JackKeyboardActivatedLater {
 public:
  explicit JackKeyboardActivatedLater(const std::string& client = "keys", const std::string& port = "out",
                                      const std::string& receivingPort = "") {
    mQueue = jack_ringbuffer_create(4096);
    mArrived = jack_ringbuffer_create(4096);
    mClient = jack_client_open(client.c_str(), JackNoStartServer, nullptr);
    if (mClient == nullptr) return;
    mPort = jack_port_register(mClient, port.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    if (!receivingPort.empty()) {
      mInPort = jack_port_register(mClient, receivingPort.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    }
    jack_set_process_callback(mClient, &Process, this);
  }
  ~JackKeyboardActivatedLater() {
    if (mClient != nullptr) jack_client_close(mClient);
    jack_ringbuffer_free(mQueue);
    jack_ringbuffer_free(mArrived);
  }
  JackKeyboardActivatedLater(const JackKeyboardActivatedLater&) = delete;
  JackKeyboardActivatedLater& operator=(const JackKeyboardActivatedLater&) = delete;

  bool Ok() const { return mPort != nullptr; }
  bool ReceivingOk() const { return mInPort != nullptr; }
  bool Activate() { return jack_activate(mClient) == 0; }

  // One message (of at most 255 bytes), sent whole in the next period once active.
  void Send(const std::vector<unsigned char>& message) {
    if (message.empty() || message.size() > 255 || jack_ringbuffer_write_space(mQueue) < message.size() + 1) return;
    const auto size = static_cast<char>(message.size());
    jack_ringbuffer_write(mQueue, &size, 1);
    jack_ringbuffer_write(mQueue, reinterpret_cast<const char*>(message.data()), message.size());
  }

  // The next message (of at most 255 bytes) that arrived on the receiving
  // port; empty when none.
  std::vector<unsigned char> Received() {
    unsigned char size = 0;
    if (jack_ringbuffer_peek(mArrived, reinterpret_cast<char*>(&size), 1) != 1 ||
        jack_ringbuffer_read_space(mArrived) < size + 1u) {
      return {};
    }
    std::vector<unsigned char> message(size);
    jack_ringbuffer_read_advance(mArrived, 1);
    jack_ringbuffer_read(mArrived, reinterpret_cast<char*>(message.data()), size);
    return message;
  }

 private:
  static int Process(jack_nframes_t frames, void* self) {
    auto* keys = static_cast<JackKeyboardActivatedLater*>(self);
    if (keys->mInPort != nullptr) keys->Receive(frames);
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

  // Each message whole into the ring, or none of it.
  void Receive(jack_nframes_t frames) {
    void* buffer = jack_port_get_buffer(mInPort, frames);
    const jack_nframes_t count = jack_midi_get_event_count(buffer);
    for (jack_nframes_t i = 0; i < count; ++i) {
      jack_midi_event_t event;
      if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0 || event.size > 255) continue;
      if (jack_ringbuffer_write_space(mArrived) < event.size + 1) return;
      const auto size = static_cast<char>(event.size);
      jack_ringbuffer_write(mArrived, &size, 1);
      jack_ringbuffer_write(mArrived, reinterpret_cast<const char*>(event.buffer), event.size);
    }
  }

  jack_ringbuffer_t* mQueue = nullptr;
  jack_ringbuffer_t* mArrived = nullptr;
  jack_client_t* mClient = nullptr;
  jack_port_t* mPort = nullptr;
  jack_port_t* mInPort = nullptr;
};

}  // namespace tarn::test
