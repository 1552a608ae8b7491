#pragma once
// The program's own JACK MIDI output client: one output port, connected to
// ports of the server, that plays whole messages queued by one thread (the
// UI thread) through a ring buffer which JACK's process thread empties at
// each period. Its server going away is only noted on JACK's thread (one
// atomic flag); closing deactivates and closes the client before the ring
// buffer goes, so a period in progress never reads freed memory, and JACK's
// threads never run code of ours that closing could cut short.
// Everything here runs on one thread except the process callback. The
// caller asks the server watch for the server's life before opening, and
// closes the client when the watch lets go of that life's clients.

#include <jack/ringbuffer.h>
#include <jack/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/JackMidiDelivery.h"

namespace tarn::platform {

// Told on JACK's thread of each message as an output writes it into a
// period, with the period's first frame: for tests that tell a message the
// wire lost from one that never left. It must neither block nor allocate.
class JackMidiWriteTap {
 public:
  virtual void Written(const uint8_t* bytes, std::size_t size, jack_nframes_t periodFrame) = 0;

 protected:
  ~JackMidiWriteTap() = default;
};

class JackMidiOutput final {
 public:
  // Room for several 32-voice bulks (4,104 bytes each) at once.
  static constexpr std::size_t kQueueBytes = 16384;

  JackMidiOutput() = default;
  ~JackMidiOutput();
  JackMidiOutput(const JackMidiOutput&) = delete;
  JackMidiOutput& operator=(const JackMidiOutput&) = delete;

  // Opens the client clientName (JACK numbers the name when another client
  // has it) with the MIDI output port portName and activates it. False
  // with the reason in error; nothing stays open then.
  bool Open(const std::string& clientName, const std::string& portName, std::string& error);
  // Connects the port to target, a full port name ("synth:in"); a
  // connection that exists already counts. False with the reason in error.
  bool Connect(const std::string& target, std::string& error);
  // Whether the port is connected to target now, and whether the server has
  // a port of that name (false while not running).
  bool IsConnectedTo(const std::string& target) const;
  bool Finds(const std::string& port) const;
  // Messages still queued leave first (within a second while the server
  // runs); then the client is deactivated and closed, and its ring buffer
  // freed. Nothing without a client.
  void Close();

  bool IsOpen() const { return mClient != nullptr; }
  // Its own client heard that the server went away.
  bool ServerGone() const { return mServerGone.load(std::memory_order_acquire); }
  // Open, active and its server still there.
  bool Running() const { return mClient != nullptr && mActive && !ServerGone(); }

  // Queues size bytes as one message: it leaves whole, after those queued
  // before it, at the next period with room for it. While the queue is
  // full this waits (a second at most) for JACK's thread to empty it.
  // False with the reason in error: not running, too long, still full.
  bool Send(const uint8_t* bytes, std::size_t size, std::string& error);

  // The tap of every output of the process (none: nullptr). It must outlive
  // the periods of the outputs open while it is set.
  static void SetWriteTap(JackMidiWriteTap* tap);

 private:
  static int Process(jack_nframes_t frames, void* self);
  static void OnServerGone(void* self);
  void Deliver(jack_nframes_t frames);
  // Until the queue is empty and a period has ended since, or a second.
  void AwaitDelivery();
  // Tells the log of the messages dropped for their length since last time.
  void ReportDrops();

  jack_client_t* mClient = nullptr;
  jack_port_t* mPort = nullptr;
  jack_ringbuffer_t* mQueue = nullptr;
  bool mActive = false;
  std::atomic<bool> mServerGone{false};
  std::atomic<uint64_t> mPeriods{0};  // periods whose delivery has ended
  MidiLengthDrops mDrops;
};

}  // namespace tarn::platform
