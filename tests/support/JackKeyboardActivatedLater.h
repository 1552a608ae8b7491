#pragma once
// A keyboard whose JACK port is there before its client is active, as every
// JACK program's ports are between registering them and activating its
// client (a moment on an idle machine, seconds on a loaded one): listed by
// the server, but JACK refuses to connect it until Activate. Sends whole
// messages as JackKeyboard does, once active. Given the name of a receiving
// port too, it is a MIDI interface's program: that port keeps what arrives
// on it, message by message; given only that (an empty sending port), it is
// a program that listens.
#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/JackTestClient.h"

namespace tarn::test {

class JackKeyboardActivatedLater {
 public:
  explicit JackKeyboardActivatedLater(const std::string& client = "keys", const std::string& port = "out",
                                      const std::string& receivingPort = "")
      : mClient(client) {
    mQueue = jack_ringbuffer_create(4096);
    mArrived = jack_ringbuffer_create(kArrivedBytes);
    if (!mClient.Ok()) return;
    if (!port.empty()) {
      mPort = jack_port_register(mClient.Get(), port.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
    }
    if (!receivingPort.empty()) {
      mInPort = jack_port_register(mClient.Get(), receivingPort.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    }
    mClient.OnProcess<JackKeyboardActivatedLater, &JackKeyboardActivatedLater::Process>(this);
  }
  ~JackKeyboardActivatedLater() {
    // Closed before the rings that its periods use go.
    mClient.Close();
    jack_ringbuffer_free(mQueue);
    jack_ringbuffer_free(mArrived);
  }
  JackKeyboardActivatedLater(const JackKeyboardActivatedLater&) = delete;
  JackKeyboardActivatedLater& operator=(const JackKeyboardActivatedLater&) = delete;

  bool Ok() const { return mPort != nullptr; }
  bool ReceivingOk() const { return mInPort != nullptr; }
  bool Activate() { return mClient.Activate(); }

  // One message (of at most 255 bytes), sent whole in the next period once active.
  void Send(const std::vector<unsigned char>& message) {
    if (message.empty() || message.size() > 255 || jack_ringbuffer_write_space(mQueue) < message.size() + 1) return;
    const auto size = static_cast<char>(message.size());
    jack_ringbuffer_write(mQueue, &size, 1);
    jack_ringbuffer_write(mQueue, reinterpret_cast<const char*>(message.data()), message.size());
  }

  // The next message that arrived on the receiving port; empty when none.
  std::vector<unsigned char> Received() {
    uint32_t size = 0;
    if (jack_ringbuffer_peek(mArrived, reinterpret_cast<char*>(&size), sizeof size) != sizeof size ||
        jack_ringbuffer_read_space(mArrived) < size + sizeof size) {
      return {};
    }
    std::vector<unsigned char> message(size);
    jack_ringbuffer_read_advance(mArrived, sizeof size);
    jack_ringbuffer_read(mArrived, reinterpret_cast<char*>(message.data()), size);
    return message;
  }

 private:
  // Room for a few bulks of a whole bank (4,104 bytes each) between two looks.
  static constexpr std::size_t kArrivedBytes = 65536;

  void Process(jack_nframes_t frames) {
    if (mInPort != nullptr) Receive(frames);
    if (mPort == nullptr) return;
    void* buffer = jack_port_get_buffer(mPort, frames);
    jack_midi_clear_buffer(buffer);
    unsigned char size = 0;
    while (jack_ringbuffer_peek(mQueue, reinterpret_cast<char*>(&size), 1) == 1 &&
           jack_ringbuffer_read_space(mQueue) >= size + 1u) {
      jack_ringbuffer_read_advance(mQueue, 1);
      jack_midi_data_t bytes[255];
      jack_ringbuffer_read(mQueue, reinterpret_cast<char*>(bytes), size);
      jack_midi_event_write(buffer, 0, bytes, size);
    }
  }

  // Each message whole into the ring, or none of it.
  void Receive(jack_nframes_t frames) {
    void* buffer = jack_port_get_buffer(mInPort, frames);
    const jack_nframes_t count = jack_midi_get_event_count(buffer);
    for (jack_nframes_t i = 0; i < count; ++i) {
      jack_midi_event_t event;
      if (jack_midi_event_get(&event, buffer, i) != 0 || event.size == 0) continue;
      const auto size = static_cast<uint32_t>(event.size);
      if (jack_ringbuffer_write_space(mArrived) < size + sizeof size) return;
      jack_ringbuffer_write(mArrived, reinterpret_cast<const char*>(&size), sizeof size);
      jack_ringbuffer_write(mArrived, reinterpret_cast<const char*>(event.buffer), size);
    }
  }

  JackTestClient mClient;
  jack_ringbuffer_t* mQueue = nullptr;
  jack_ringbuffer_t* mArrived = nullptr;
  jack_port_t* mPort = nullptr;
  jack_port_t* mInPort = nullptr;
};

}  // namespace tarn::test
