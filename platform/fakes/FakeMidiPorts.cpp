/*
 * Implements the fake MIDI system's ports. FakePorts keeps one object's open port name and the
 * generation it saw at open, over the system's live list of names; FakeMidiInput adds callbacks
 * and a polling queue, and FakeMidiOutput adds sending. Through friendship, objects read and
 * change the system's per-name generations, disconnected set, queues, open-input counts and
 * listener lists. An object counts as joined only while its port's generation still matches and
 * the name is not disconnected. Deliver goes to joined callbacks first, then to the queue.
 */
#include "platform/fakes/FakeMidiPorts.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace tarn::platform {

namespace {

// Thrown for Failure::kUnknown; it derives from nothing, so only a catch-all handler catches it.
struct NotAStdException {};

}  // namespace

void FakeMidiSystem::Fail(Failure failure) const {
  if (failure == Failure::kError) throw std::runtime_error(errorText);
  if (failure == Failure::kUnknown) throw NotAStdException{};
}

void FakeMidiSystem::Deliver(const std::string& port, std::vector<uint8_t> chunk) {
  // When listeners exist but none is joined, DeliverToCallbacks returns false and the chunk falls
  // through to the queue. It is queued only while some input object holds the port open.
  if (DeliverToCallbacks(port, chunk)) return;
  if (mOpenInputs[port] > 0) mQueues[port].push_back(std::move(chunk));
}

void FakeMidiSystem::RemovePort(const std::string& name) {
  std::erase(inputs, name);
  std::erase(outputs, name);
  // Bumping the generation unjoins every object opened before, even if ReturnInput lists the name
  // again later. Clearing the disconnected mark lets a later port of that name start out
  // connected.
  ++mGenerations[name];
  mDisconnected.erase(name);
  ++mChanges;
}

void FakeMidiSystem::ReturnInput(const std::string& name) { Return(inputs, name); }

void FakeMidiSystem::ReturnOutput(const std::string& name) { Return(outputs, name); }

void FakeMidiSystem::Return(std::vector<std::string>& ports, const std::string& name) {
  if (std::find(ports.begin(), ports.end(), name) == ports.end()) ports.push_back(name);
  // Counts each return, even for a name already listed; PortArrival reads this count.
  ++mArrivals[name];
  ++mChanges;
}

void FakeMidiSystem::Disconnect(const std::string& port) {
  mDisconnected.insert(port);
  ++mChanges;
}

void FakeMidiSystem::ConnectAgain(const std::string& port) {
  mDisconnected.erase(port);
  ++mChanges;
}

void FakeMidiSystem::DeliverLate(const std::string& port, const std::vector<uint8_t>& chunk) {
  DeliverToCallbacks(port, chunk, true);
}

uint64_t FakeMidiSystem::PortArrival(const std::string& port) {
  const auto found = mArrivals.find(port);
  return found != mArrivals.end() ? found->second : 0;
}

int FakeMidiSystem::Generation(const std::string& port) const {
  const auto found = mGenerations.find(port);
  return found != mGenerations.end() ? found->second : 0;
}

// One direction's object over the system's list of that direction.
template <typename Base>
class FakePorts : public Base {
 public:
  FakePorts(FakeMidiSystem& system, std::vector<std::string>& names) : mSystem(system), mNames(names) {}

  unsigned PortCount() override {
    ++mSystem.portQueries;
    mSystem.Fail(mSystem.failures.list);
    return static_cast<unsigned>(mNames.size());
  }

  std::string PortName(unsigned index) override {
    ++mSystem.portQueries;
    mSystem.Fail(mSystem.failures.list);
    if (index >= mNames.size()) throw std::out_of_range("no such port");
    return mNames[index];
  }

  void OpenPort(unsigned index, const std::string& ownName) override {
    mSystem.Fail(mSystem.failures.open);
    if (index >= mNames.size()) throw std::out_of_range("no such port");
    if (mSystem.busy.count(mNames[index]) > 0) throw std::runtime_error("port is held by another program");
    mSystem.lastOwnName = ownName;
    mOpenName = mNames[index];
    mGeneration = mSystem.Generation(mOpenName);
    // The disconnected mark is kept per name, so opening also rejoins any other object that holds
    // this port.
    mSystem.mDisconnected.erase(mOpenName);
    Opened(mOpenName);
  }

  void ClosePort() override {
    // With a close failure the throw comes first, so the object stays open.
    mSystem.Fail(mSystem.failures.close);
    if (!mOpenName.empty()) Closed(mOpenName);
    mOpenName.clear();
  }

  bool IsPortOpen() const override { return !mOpenName.empty(); }
  bool IsConnected() override { return Joined(); }
  // Joined again to a port of its name that is listed now.
  bool EnsureConnected() override {
    // Rejoins only when the name is listed now; after RemovePort with no return, the object stays
    // unjoined.
    if (!mOpenName.empty() && std::find(mNames.begin(), mNames.end(), mOpenName) != mNames.end()) {
      mGeneration = mSystem.Generation(mOpenName);
      mSystem.mDisconnected.erase(mOpenName);
    }
    return Joined();
  }
  // Open on the port of its name that is there now, and connected to it.
  bool Joined() const {
    return !mOpenName.empty() && mGeneration == mSystem.Generation(mOpenName) &&
           mSystem.mDisconnected.count(mOpenName) == 0;
  }

 protected:
  virtual void Opened(const std::string& /*name*/) {}
  virtual void Closed(const std::string& /*name*/) {}
  const std::string& OpenName() const { return mOpenName; }
  // Throws for a port that vanished while open.
  void CheckNotVanished() const {
    if (std::find(mNames.begin(), mNames.end(), mOpenName) == mNames.end()) throw std::runtime_error("the device was removed");
  }

  FakeMidiSystem& mSystem;

 private:
  std::vector<std::string>& mNames;
  std::string mOpenName;
  int mGeneration = 0;
};

class FakeMidiInput final : public FakePorts<MidiInput> {
 public:
  explicit FakeMidiInput(FakeMidiSystem& system) : FakePorts(system, system.inputs) {}
  ~FakeMidiInput() override {
    // Unregisters the listener and lowers the open count, so the system keeps no pointer to a
    // destroyed object.
    if (!OpenName().empty()) Closed(OpenName());
  }

  void IgnoreTypes(bool sysEx, bool timing, bool activeSensing) override {
    mSystem.lastIgnoreSysEx = sysEx;
    mSystem.lastIgnoreTiming = timing;
    mSystem.lastIgnoreActiveSensing = activeSensing;
  }

  void SetCallback(MessageCallback callback) override {
    // Cancelling first keeps the object from appearing twice in the listener list. A closed object
    // is registered later, by Opened.
    CancelCallback();
    mCallback = std::move(callback);
    if (!OpenName().empty()) mSystem.mListeners[OpenName()].push_back(this);
  }

  void CancelCallback() override {
    if (!mCallback) return;
    if (!OpenName().empty()) std::erase(mSystem.mListeners[OpenName()], this);
    mCallback = nullptr;
  }

  void Hear(const std::vector<uint8_t>& chunk) const {
    // Empty chunks never reach the callback.
    if (mCallback && !chunk.empty()) mCallback(chunk.data(), chunk.size());
  }

  // The fake's queue keeps everything delivered.
  uint64_t QueueDrops() const override { return 0; }

  void GetMessage(std::vector<uint8_t>& bytes) override {
    bytes.clear();
    // With a callback set, chunks go to the callback and polling yields nothing.
    if (OpenName().empty() || mCallback) return;
    mSystem.Fail(mSystem.failures.poll);
    // A port that vanished throws even while its queue still holds chunks.
    CheckNotVanished();
    auto& queue = mSystem.mQueues[OpenName()];
    if (queue.empty()) return;
    bytes = std::move(queue.front());
    queue.pop_front();
  }

 private:
  void Opened(const std::string& name) override {
    ++mSystem.mOpenInputs[name];
    if (mCallback) mSystem.mListeners[name].push_back(this);
  }
  void Closed(const std::string& name) override {
    std::erase(mSystem.mListeners[name], this);
    // The queue is dropped when the last input object closes the port.
    if (--mSystem.mOpenInputs[name] <= 0) mSystem.mQueues.erase(name);
  }

  MessageCallback mCallback;
};

bool FakeMidiSystem::DeliverToCallbacks(const std::string& port, const std::vector<uint8_t>& chunk, bool late) {
  const auto listeners = mListeners.find(port);
  if (listeners == mListeners.end() || listeners->second.empty()) return false;
  // A copy: a callback may close an object.
  const std::vector<FakeMidiInput*> hearing = listeners->second;
  bool heard = false;
  for (const FakeMidiInput* input : hearing) {
    // With late false, only joined objects hear the chunk; with late true, only unjoined ones do.
    // After RemovePort, an object still open on the old generation gets DeliverLate chunks but not
    // Deliver chunks.
    if (input->Joined() == late) continue;
    input->Hear(chunk);
    heard = true;
  }
  return heard;
}

class FakeMidiOutput final : public FakePorts<MidiOutput> {
 public:
  explicit FakeMidiOutput(FakeMidiSystem& system) : FakePorts(system, system.outputs) {}

  void SendMessage(const uint8_t* bytes, std::size_t size) override {
    ++mSystem.sendCalls;
    // sendCalls counts every attempt, including those that throw here or below.
    if (OpenName().empty()) throw std::runtime_error("no port open");
    mSystem.Fail(mSystem.failures.send);
    CheckNotVanished();
    // Joined to nothing (its port came back anew, its connection removed):
    // sent, but nobody gets it.
    if (!Joined()) return;
    mSystem.sent.push_back({OpenName(), std::vector<uint8_t>(bytes, bytes + size)});
  }
};

std::unique_ptr<MidiInput> FakeMidiSystem::CreateInput(const std::string& clientName, unsigned queueLimit) {
  // Fail runs before anything is recorded, so a failed creation leaves lastClientName and
  // lastQueueLimit unchanged.
  Fail(failures.createInput);
  lastClientName = clientName;
  lastQueueLimit = queueLimit;
  return std::make_unique<FakeMidiInput>(*this);
}

std::unique_ptr<MidiOutput> FakeMidiSystem::CreateOutput(const std::string& clientName) {
  Fail(failures.createOutput);
  lastClientName = clientName;
  return std::make_unique<FakeMidiOutput>(*this);
}

}  // namespace tarn::platform
