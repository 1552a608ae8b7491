/*
 * Implements the JACK MIDI output declared in the header. Open makes the client, registers its one
 * port, hooks Process and OnServerGone, then activates. Send, on the UI thread, writes a length
 * and then the bytes into the ring buffer. Process, on JACK's thread, runs Deliver, which hands
 * the queue to DeliverQueued for one PortPeriod and then counts the period. Close waits through
 * AwaitDelivery for that count to pass the point where the queue emptied, closes the client
 * through the server watch, and only then frees the queue.
 */
#include <jack/jack.h>
#include <jack/midiport.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "platform/CloseOnExec.h"
#include "platform/JackMidiOutput.h"
#include "platform/JackServerWatch.h"
#include "platform/MidiStackMessages.h"
#include "platform/Uncancelled.h"

namespace tarn::platform {

namespace {

using namespace std::chrono_literals;

// How long the UI thread waits for JACK's thread to take queued messages.
constexpr auto kDeliveryWait = 1s;

// One tap for every output of the process; the release store in SetWriteTap pairs with the acquire
// load in Written, so JACK's thread sees a tap set on the UI thread whole.
std::atomic<JackMidiWriteTap*> gWriteTap{nullptr};

// A period of the output's port.
class PortPeriod final : public MidiPeriod {
 public:
  // The port buffer is cleared at the start of each period before anything is reserved in it, so a
  // period with nothing queued sends nothing.
  PortPeriod(void* buffer, jack_nframes_t firstFrame) : mBuffer(buffer), mFirstFrame(firstFrame) {
    jack_midi_clear_buffer(mBuffer);
  }
  // Every message is reserved at frame 0, so the messages of one period all leave at its start, in
  // queue order.
  uint8_t* Reserve(std::size_t size) override { return jack_midi_event_reserve(mBuffer, 0, size); }
  std::size_t Room() const override { return jack_midi_max_event_size(mBuffer); }
  void Written(const uint8_t* bytes, std::size_t size) override {
    if (JackMidiWriteTap* tap = gWriteTap.load(std::memory_order_acquire)) tap->Written(bytes, size, mFirstFrame);
  }

 private:
  void* mBuffer;
  jack_nframes_t mFirstFrame;
};

}  // namespace

void JackMidiOutput::SetWriteTap(JackMidiWriteTap* tap) { gWriteTap.store(tap, std::memory_order_release); }

JackMidiOutput::~JackMidiOutput() { Close(); }

bool JackMidiOutput::Open(const std::string& clientName, const std::string& portName, std::string& error) {
  // A second Open first drops any earlier client and queue.
  Close();
  error.clear();
  // The queue exists before the client is activated, so no period can find it null.
  mQueue = jack_ringbuffer_create(kQueueBytes);
  if (mQueue == nullptr) {
    error = "no memory for the JACK MIDI output's queue.";
    return false;
  }
  const JackMessageScope messages;
  // The client's sockets, and what activating it opens, are not for the
  // programs this one starts.
  const CloseOnExecForNewDescriptors ownSockets;
  jack_status_t status{};
  mClient = jack_client_open(clientName.c_str(), JackNoStartServer, &status);
  if (mClient == nullptr) {
    error = "no JACK client could be opened (JACK status " + std::to_string(static_cast<unsigned>(status)) + ").";
    Close();
    return false;
  }
  // A flag left from an earlier server would keep Running false for the new client.
  mServerGone.store(false, std::memory_order_release);
  mPort = jack_port_register(mClient, portName.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  if (mPort == nullptr) {
    error = "the JACK port \"" + portName + "\" could not be made.";
    Close();
    return false;
  }
  // Both callbacks are set before jack_activate, while JACK still accepts them.
  jack_set_process_callback(mClient, &JackMidiOutput::Process, this);
  jack_on_shutdown(mClient, &JackMidiOutput::OnServerGone, this);
  if (jack_activate(mClient) != 0) {
    error = "the JACK client could not be activated.";
    Close();
    return false;
  }
  mActive = true;
  return true;
}

bool JackMidiOutput::Connect(const std::string& target, std::string& error) {
  error.clear();
  if (!Running()) {
    error = "the JACK MIDI output is not running.";
    return false;
  }
  const JackMessageScope messages;
  if (jack_port_by_name(mClient, target.c_str()) == nullptr) {
    error = "MIDI port '" + target + "' is gone";
    return false;
  }
  const int result = jack_connect(mClient, jack_port_name(mPort), target.c_str());
  // EEXIST means the two ports are connected already, which counts as success.
  if (result != 0 && result != EEXIST) {
    error = "the JACK port \"" + target + "\" could not be connected.";
    return false;
  }
  return true;
}

bool JackMidiOutput::IsConnectedTo(const std::string& target) const {
  if (!Running()) return false;
  const JackMessageScope messages;
  return jack_port_connected_to(mPort, target.c_str()) != 0;
}

bool JackMidiOutput::Finds(const std::string& port) const {
  if (!Running()) return false;
  const JackMessageScope messages;
  return jack_port_by_name(mClient, port.c_str()) != nullptr;
}

void JackMidiOutput::Close() {
  if (mClient != nullptr) {
    // Only a running server takes queued messages; a server that has gone is not waited for.
    if (Running()) AwaitDelivery();
    // Closed before the queue that its periods read goes.
    JackServerWatch::Instance().CloseOwnClient(mClient, mActive);
    mClient = nullptr;
    mPort = nullptr;
    mActive = false;
    // Drops are reported once the client is closed, when no further period can add to them.
    ReportDrops();
  }
  if (mQueue != nullptr) {
    jack_ringbuffer_free(mQueue);
    mQueue = nullptr;
  }
}

bool JackMidiOutput::Send(const uint8_t* bytes, std::size_t size, std::string& error) {
  error.clear();
  ReportDrops();
  if (!Running()) {
    error = "the JACK MIDI output is not running.";
    return false;
  }
  if (size == 0) return true;
  // Each message takes a length prefix followed by its bytes, and room for both is checked
  // together so neither write falls short.
  const std::size_t needed = sizeof(QueuedLength) + size;
  // An empty queue has room for one byte less than its size.
  if (needed > mQueue->size - 1) {
    error = "a MIDI message of " + std::to_string(size) + " bytes is longer than the JACK MIDI output takes.";
    return false;
  }
  const auto until = std::chrono::steady_clock::now() + kDeliveryWait;
  // Polls every millisecond and checks Running on each pass, so a server that goes during the wait
  // ends it at once.
  while (jack_ringbuffer_write_space(mQueue) < needed) {
    if (!Running()) {
      error = "the JACK MIDI output is not running.";
      return false;
    }
    if (std::chrono::steady_clock::now() > until) {
      error = "the JACK MIDI output's queue stays full (its server takes nothing).";
      return false;
    }
    std::this_thread::sleep_for(1ms);
  }
  const auto length = static_cast<QueuedLength>(size);
  jack_ringbuffer_write(mQueue, reinterpret_cast<const char*>(&length), sizeof length);
  jack_ringbuffer_write(mQueue, reinterpret_cast<const char*>(bytes), size);
  return true;
}

void JackMidiOutput::ReportDrops() {
  const std::string line = mDrops.TakeReport();
  if (!line.empty()) ReportMidiStackMessage(line);
}

void JackMidiOutput::AwaitDelivery() {
  const auto until = std::chrono::steady_clock::now() + kDeliveryWait;
  bool empty = false;
  uint64_t emptySince = 0;
  while (Running() && std::chrono::steady_clock::now() < until) {
    // The period that took the last message has ended once the count of
    // ended periods moves past the one seen with the queue empty.
    if (!empty && jack_ringbuffer_read_space(mQueue) == 0) {
      empty = true;
      // For example, if the count is 7 when the queue is first seen empty, the wait ends at 8,
      // after the period that may hold the last message.
      emptySince = mPeriods.load(std::memory_order_acquire);
    }
    if (empty && mPeriods.load(std::memory_order_acquire) > emptySince) return;
    std::this_thread::sleep_for(1ms);
  }
}

int JackMidiOutput::Process(jack_nframes_t frames, void* self) {
  auto* output = static_cast<JackMidiOutput*>(self);
  RunUncancelled([output, frames] { output->Deliver(frames); });
  // Returning 0 tells JACK the period went well; a nonzero return would make JACK stop calling
  // this client.
  return 0;
}

void JackMidiOutput::Deliver(jack_nframes_t frames) {
  // jack_last_frame_time gives the current period's first frame, which the tap receives.
  PortPeriod period(jack_port_get_buffer(mPort, frames), jack_last_frame_time(mClient));
  DeliverQueued(*mQueue, period, mDrops);
  // Counted after delivery with release, so the acquire load in AwaitDelivery also sees the queue
  // reads that this period made.
  mPeriods.fetch_add(1, std::memory_order_release);
}

void JackMidiOutput::OnServerGone(void* self) {
  // JACK's thread of this client, as it ends: nothing but the flag.
  static_cast<JackMidiOutput*>(self)->mServerGone.store(true, std::memory_order_release);
}

}  // namespace tarn::platform
