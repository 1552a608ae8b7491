// The machine's MIDI ports on Linux: the ALSA sequencer's and JACK's ports
// listed as one list (ALSA first), through RtMidi except for the JACK
// output, which is a client of the program's own. RtMidi's errors reach the
// caller as exceptions, as RtMidi throws them; its warnings and JACK's
// complaints go to the MIDI stack's log.
#include <unistd.h>

#include <RtMidi.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/CloseOnExec.h"
#include "platform/JackMidiOutput.h"
#include "platform/JackServerWatch.h"
#include "platform/MidiInputQueue.h"
#include "platform/MidiPorts.h"
#include "platform/MidiStackMessages.h"
#include "platform/Uncancelled.h"

namespace tarn::platform {

namespace {

// The ALSA sequencer's device. Without it RtMidi's ALSA back-end can only
// fail (and says so on the standard error stream), so it is not tried.
bool AlsaSequencerExists() { return ::access("/dev/snd/seq", F_OK) == 0; }

bool Compiled(RtMidi::Api api) {
  std::vector<RtMidi::Api> apis;
  RtMidi::getCompiledApi(apis);
  for (RtMidi::Api compiled : apis) {
    if (compiled == api) return true;
  }
  return false;
}

// Once an error callback is set, RtMidi reports through it and throws
// nothing. Warnings go to the log; an error is kept and thrown by the call
// that caused it, as RtMidi itself would have.
struct ErrorTrap {
  bool failed = false;
  std::string text;
  RtMidiError::Type type = RtMidiError::UNSPECIFIED;

  static void OnError(RtMidiError::Type type, const std::string& text, void* user) {
    if (type == RtMidiError::DEBUG_WARNING) return;
    if (type == RtMidiError::WARNING) {
      ReportMidiStackMessage("RtMidi: " + text);
      return;
    }
    auto* trap = static_cast<ErrorTrap*>(user);
    trap->failed = true;
    trap->text = text;
    trap->type = type;
  }

  // JACK's complaints meanwhile go to the log too.
  template <typename Call>
  auto Run(Call call) -> decltype(call()) {
    failed = false;
    const JackMessageScope messages;
    if constexpr (std::is_void_v<decltype(call())>) {
      call();
      ThrowIfFailed();
    } else {
      auto result = call();
      ThrowIfFailed();
      return result;
    }
  }

  void ThrowIfFailed() {
    if (!failed) return;
    failed = false;
    throw RtMidiError(text, type);
  }
};

// The JACK end of one direction is a client of this program's with one
// port. For an input it is RtMidi's; for an output it is the program's own
// (RtMidi's JACK output frees its queue while its client may still be in a
// period, which then reads freed memory). These tell the two apart.
bool EndIsOpen(const RtMidiIn& input) { return input.isPortOpen(); }
bool EndIsOpen(const JackMidiOutput& output) { return output.Running(); }
// Whether the end's own client heard that its server went away; RtMidi's
// does not tell.
bool EndHeardServerGo(const RtMidiIn& /*input*/) { return false; }
bool EndHeardServerGo(const JackMidiOutput& output) { return output.ServerGone(); }
// Closes the end's port; an output's queued messages leave first.
void CloseEnd(RtMidiIn& input) { input.closePort(); }
void CloseEnd(JackMidiOutput& output) { output.Close(); }
// Lets the end go, whose client is named client. RtMidi closes an input's
// client as the object goes, so that close waits for the server's word as
// every close of ours does; the output's client waits in its own Close.
void DropEnd(std::unique_ptr<RtMidiIn>& input, const std::string& client) {
  if (input != nullptr) JackServerWatch::Instance().CloseOwnClient(client, [&input] { input.reset(); });
}
void DropEnd(std::unique_ptr<JackMidiOutput>& output, const std::string& /*client*/) { output.reset(); }

// The ports of one direction over both back-ends, and the one whose port
// is open. The ALSA object is made on first use: making it connects to the
// ALSA sequencer, and a plug-in object that never lists or opens a port
// should not. JACK's ports are listed through the server watch's client;
// the JACK end is a client of its own that the server wakes at every
// period, so it is made only to open a port and goes when the port closes
// (or its server goes).
template <typename Object, typename Base, typename JackEnd>
class CombinedPorts : public Base, private JackClientOwner {
 public:
  // Makes the back-end object of api under the given client name.
  using Factory = std::function<std::unique_ptr<Object>(RtMidi::Api, const std::string&)>;

  CombinedPorts(std::string clientName, Factory make)
      : mClientName(std::move(clientName)),
        mMake(std::move(make)),
        mAlsaUsable(Compiled(RtMidi::LINUX_ALSA) && AlsaSequencerExists()),
        mJackCompiled(Compiled(RtMidi::UNIX_JACK)) {
    if (!mAlsaUsable && !mJackCompiled) {
      throw std::runtime_error("no usable MIDI back-end (ALSA sequencer missing, JACK not compiled in)");
    }
  }

  ~CombinedPorts() override {
    const JackMessageScope messages;
    LetGoIfServerWent();
    // An end still open closes as a closed port does: an output's queued
    // messages leave first.
    if (mJack != nullptr) CloseEnd(*mJack);
    ReleaseJackClients();
    mAlsaOpen = false;
    mAlsa.reset();
  }

  unsigned PortCount() override {
    return Run([this] {
      Object* alsa = Alsa();
      const unsigned alsaCount = alsa != nullptr ? alsa->getPortCount() : 0;
      return alsaCount + static_cast<unsigned>(JackPorts().size());
    });
  }

  std::string PortName(unsigned index) override {
    return Run([&] {
      const Port port = Locate(index);
      return port.alsa != nullptr ? port.alsa->getPortName(port.alsaIndex) : port.jackName;
    });
  }

  void OpenPort(unsigned index, const std::string& ownName) override {
    Run([&] {
      const Port port = Locate(index);
      if (port.alsa != nullptr) {
        port.alsa->openPort(port.alsaIndex, ownName);
        mTrap.ThrowIfFailed();
        mAlsaOpen = true;
        return;
      }
      OpenJackPort(port.jackName, ownName);
    });
  }

  void ClosePort() override {
    Run([this] {
      if (mAlsaOpen) mAlsa->closePort();
      mAlsaOpen = false;
      if (mJack == nullptr) return;
      CloseEnd(*mJack);
      DropEnd(mJack, mJackClient);
    });
  }

  // A port of a JACK server that has gone is closed, whatever its end says.
  bool IsPortOpen() const override {
    if (mAlsaOpen) return mAlsa->isPortOpen();
    if (mJack == nullptr || mJackLife != JackServerWatch::Instance().CurrentLife()) return false;
    return EndIsOpen(*mJack);
  }

 protected:
  // The object whose port is open, of one back-end or the other.
  Object* OpenAlsa() const { return mAlsaOpen ? mAlsa.get() : nullptr; }
  JackEnd* OpenJack() const { return mAlsaOpen ? nullptr : mJack.get(); }
  // The ALSA object made so far and the JACK end, when they exist.
  Object* AlsaObject() const { return mAlsa.get(); }
  JackEnd* Jack() const { return mJack.get(); }
  ErrorTrap& Trap() { return mTrap; }
  const std::string& ClientName() const { return mClientName; }
  // The JACK end's client name, while there is an end.
  const std::string& JackClient() const { return mJackClient; }
  std::unique_ptr<Object> MakeRtMidi(RtMidi::Api api) { return MakeRtMidi(api, mClientName); }
  std::unique_ptr<Object> MakeRtMidi(RtMidi::Api api, const std::string& clientName) {
    try {
      std::unique_ptr<Object> object = mMake(api, clientName);
      object->setErrorCallback(&ErrorTrap::OnError, &mTrap);
      return object;
    } catch (const std::exception& error) {
      ReportMidiStackMessage(std::string("RtMidi: ") + error.what());
      return nullptr;
    }
  }

  // Every operation runs here: the clients of a server that has gone are
  // let go first, before anything of this object touches them, and an
  // error RtMidi reported is thrown.
  template <typename Call>
  auto Run(Call call) -> decltype(call()) {
    LetGoIfServerWent();
    return mTrap.Run(call);
  }

  // A JACK end for this direction, and the name of its client where it is
  // known before its port opens; throws when none can be made.
  virtual std::unique_ptr<JackEnd> MakeJackEnd(std::string& clientName) = 0;
  // Opens the port of that full name on the end; on an end whose port is
  // open already, it is one more connection. Throws when it does not open.
  virtual void OpenOnJackEnd(JackEnd& end, const std::string& port, const std::string& ownName) = 0;

 private:
  // One port of the combined list: an index of the ALSA object's, or the
  // full name of a JACK port.
  struct Port {
    Object* alsa = nullptr;
    unsigned alsaIndex = 0;
    std::string jackName;
  };

  // The end's own client may hear that its server went before the watch's
  // does: then the watch lets go of every client of that server at once,
  // before anything opens a client of the next.
  void LetGoIfServerWent() {
    JackServerWatch& watch = JackServerWatch::Instance();
    if (mJack != nullptr && EndHeardServerGo(*mJack)) {
      watch.ServerGone(mJackLife);
    } else {
      watch.LetGoIfGone();
    }
  }

  // The watch lets go: the end closes at once, as its server has gone.
  void ReleaseJackClients() override {
    if (!mWatched) return;
    const JackMessageScope messages;
    DropEnd(mJack, mJackClient);
    mWatched = false;
    JackServerWatch::Instance().Unregister(this);
  }

  Object* Alsa() {
    if (mAlsaUsable && mAlsa == nullptr && !mAlsaFailed) {
      mAlsa = MakeRtMidi(RtMidi::LINUX_ALSA);
      mAlsaFailed = mAlsa == nullptr;
    }
    return mAlsa.get();
  }

  // Registers with the watch, which then lets this object's JACK end go
  // when the server goes, and keeps its own client while there are owners.
  // Called after the watch was asked for the server's life: when the
  // server had gone, asking let go of the owners and their registrations.
  void Watch() {
    if (mWatched) return;
    JackServerWatch::Instance().Register(this);
    mWatched = true;
  }

  // The JACK ports of this direction (none while no server answers).
  std::vector<std::string> JackPorts() {
    if (!mJackCompiled) return {};
    JackServerWatch& watch = JackServerWatch::Instance();
    std::vector<std::string> ports;
    if constexpr (std::is_same_v<Object, RtMidiIn>) {
      ports = watch.MidiSources();
    } else {
      ports = watch.MidiSinks();
    }
    Watch();
    return ports;
  }

  // The port of that name on the JACK end, made for it when there is none
  // (and not kept when the port does not open).
  void OpenJackPort(const std::string& name, const std::string& ownName) {
    const uint64_t life = JackServerWatch::Instance().Life();
    const CloseOnExecForNewDescriptors ownSockets;
    Watch();
    const bool made = mJack == nullptr;
    if (made) {
      if (life == 0) throw std::runtime_error("the JACK server does not answer");
      mJack = MakeJackEnd(mJackClient);
      mJackLife = life;
    }
    try {
      OpenOnJackEnd(*mJack, name, ownName);
      mAlsaOpen = false;
    } catch (...) {
      if (made) DropEnd(mJack, mJackClient);
      throw;
    }
  }

  Port Locate(unsigned index) {
    Port port;
    Object* alsa = Alsa();
    const unsigned alsaCount = alsa != nullptr ? alsa->getPortCount() : 0;
    if (index < alsaCount) {
      port.alsa = alsa;
      port.alsaIndex = index;
      return port;
    }
    std::vector<std::string> jack = JackPorts();
    if (index - alsaCount < jack.size()) {
      port.jackName = std::move(jack[index - alsaCount]);
      return port;
    }
    throw std::out_of_range("MIDI port index " + std::to_string(index) + " does not exist");
  }

  const std::string mClientName;
  Factory mMake;
  const bool mAlsaUsable;
  const bool mJackCompiled;
  bool mAlsaFailed = false;
  bool mWatched = false;  // registered with the JACK server watch
  std::unique_ptr<Object> mAlsa;
  bool mAlsaOpen = false;          // the ALSA object's port is the open one
  std::unique_ptr<JackEnd> mJack;  // only while its port is open
  std::string mJackClient;         // its client's name
  uint64_t mJackLife = 0;          // the server's life the JACK end belongs to
  ErrorTrap mTrap;
};

// What every back-end object of one input shares, including those made
// later: the filter, the message callback and the queue that takes the
// messages while no callback is set. Each object hands every message to the
// same function of ours, which gives it to the callback or the queue: the
// callback is handed to the driver's thread through an atomic pointer
// (RtMidi hands its own callback over unsynchronised, so ours is set once,
// as the object is made), and the queue counts what it has no room for
// (RtMidi's own queue drops such messages without a word).
struct IgnoreFlags {
  explicit IgnoreFlags(unsigned queueLimit) : queue(queueLimit) {}
  bool sysEx = true;
  bool timing = true;
  bool activeSensing = true;
  std::atomic<const MidiInput::MessageCallback*> callback{nullptr};
  // Every callback ever set stays until the input goes: a driver thread may
  // still be inside one that was cancelled or replaced.
  std::vector<std::unique_ptr<const MidiInput::MessageCallback>> kept;
  MidiInputQueue queue;
};

// On the driver's thread: a JACK client's process thread, which JACK may
// cancel at any instruction when the client closes.
void CallbackTrampoline(double /*timeStamp*/, std::vector<unsigned char>* message, void* user) {
  auto* flags = static_cast<IgnoreFlags*>(user);
  if (message == nullptr || message->empty()) return;
  RunUncancelled([&] {
    const MidiInput::MessageCallback* callback = flags->callback.load(std::memory_order_acquire);
    if (callback != nullptr && *callback) {
      (*callback)(message->data(), message->size());
    } else {
      flags->queue.Push(message->data(), message->size());
    }
  });
}

class RtMidiInput final : public CombinedPorts<RtMidiIn, MidiInput, RtMidiIn> {
 public:
  RtMidiInput(const std::string& clientName, unsigned queueLimit, std::shared_ptr<IgnoreFlags> flags)
      : CombinedPorts(clientName, [queueLimit, flags](RtMidi::Api api, const std::string& name) {
          auto input = std::make_unique<RtMidiIn>(api, name, queueLimit);
          input->ignoreTypes(flags->sysEx, flags->timing, flags->activeSensing);
          input->setCallback(&CallbackTrampoline, flags.get());
          return input;
        }),
        mFlags(std::move(flags)) {}

  void IgnoreTypes(bool sysEx, bool timing, bool activeSensing) override {
    mFlags->sysEx = sysEx;
    mFlags->timing = timing;
    mFlags->activeSensing = activeSensing;
    Run([&] {
      for (RtMidiIn* input : Existing()) input->ignoreTypes(sysEx, timing, activeSensing);
    });
  }

  // Each opening starts with an empty queue: what an earlier port sent is
  // not this one's.
  void OpenPort(unsigned index, const std::string& ownName) override {
    mFlags->queue.Clear();
    CombinedPorts::OpenPort(index, ownName);
  }

  void GetMessage(std::vector<uint8_t>& bytes) override {
    bytes.clear();
    Run([&] {
      if (OpenAlsa() != nullptr || OpenJack() != nullptr) mFlags->queue.Pop(bytes);
    });
  }

  uint64_t QueueDrops() const override { return mFlags->queue.Drops(); }

  void SetCallback(MessageCallback callback) override {
    CancelCallback();
    mFlags->kept.push_back(std::make_unique<const MessageCallback>(std::move(callback)));
    mFlags->callback.store(mFlags->kept.back().get(), std::memory_order_release);
  }

  bool IsConnected() override {
    return Run([&] {
      if (!IsPortOpen()) return false;
      if (OpenJack() == nullptr) return true;  // ALSA subscribes as it opens
      return JackServerWatch::Instance().AreConnected(mJackSource, mJackOwnPort);
    });
  }

  bool EnsureConnected() override {
    return Run([&] {
      if (!IsPortOpen()) return false;
      if (OpenJack() == nullptr) return true;
      return JackServerWatch::Instance().Connect(mJackSource, mJackOwnPort);
    });
  }

  void CancelCallback() override { mFlags->callback.store(nullptr, std::memory_order_release); }

 private:
  // The back-end objects made so far.
  std::vector<RtMidiIn*> Existing() const {
    std::vector<RtMidiIn*> objects;
    if (AlsaObject() != nullptr) objects.push_back(AlsaObject());
    if (Jack() != nullptr) objects.push_back(Jack());
    return objects;
  }

  // RtMidi connects the port without saying whether JACK refused, so the
  // client gets a name no client of the server has (numbered as JACK itself
  // numbers one that is taken): the full name of its port is then known.
  std::unique_ptr<RtMidiIn> MakeJackEnd(std::string& clientName) override {
    JackServerWatch& watch = JackServerWatch::Instance();
    std::string name = ClientName();
    for (int n = 1; n < 100 && watch.HasClient(name); ++n) {
      name = ClientName() + (n < 10 ? "-0" : "-") + std::to_string(n);
    }
    std::unique_ptr<RtMidiIn> input = MakeRtMidi(RtMidi::UNIX_JACK, name);
    if (input == nullptr) throw std::runtime_error("no JACK MIDI client could be made");
    clientName = name;
    return input;
  }

  // The port is found again in the object's own listing (the server's
  // ports may have changed meanwhile).
  void OpenOnJackEnd(RtMidiIn& input, const std::string& port, const std::string& ownName) override {
    const unsigned count = input.getPortCount();
    Trap().ThrowIfFailed();
    unsigned local = count;
    for (unsigned i = 0; i < count && local == count; ++i) {
      if (input.getPortName(i) == port) local = i;
    }
    Trap().ThrowIfFailed();
    if (local == count) throw std::out_of_range("MIDI port '" + port + "' is gone");
    input.openPort(local, ownName);
    Trap().ThrowIfFailed();
    mJackSource = port;
    mJackOwnPort = JackClient() + ":" + ownName;
    // JACK refuses to connect a port whose program has registered it but is
    // not active yet; then EnsureConnected makes the connection later.
    JackServerWatch::Instance().Connect(mJackSource, mJackOwnPort);
  }

  std::shared_ptr<IgnoreFlags> mFlags;
  std::string mJackSource;   // the port the JACK end listens to
  std::string mJackOwnPort;  // the JACK end's own port, by full name
};

class RtMidiOutput final : public CombinedPorts<RtMidiOut, MidiOutput, JackMidiOutput> {
 public:
  explicit RtMidiOutput(const std::string& clientName)
      : CombinedPorts(clientName, [](RtMidi::Api api, const std::string& name) {
          return std::make_unique<RtMidiOut>(api, name);
        }) {}

  void SendMessage(const uint8_t* bytes, std::size_t size) override {
    Run([&] {
      if (RtMidiOut* alsa = OpenAlsa()) {
        alsa->sendMessage(bytes, size);
        return;
      }
      JackMidiOutput* jack = OpenJack();
      if (jack == nullptr) throw std::runtime_error("no MIDI output port is open");
      std::string error;
      if (!jack->Send(bytes, size, error)) throw std::runtime_error(error);
    });
  }

  bool IsConnected() override {
    return Run([&] {
      if (!IsPortOpen()) return false;
      const JackMidiOutput* jack = OpenJack();
      return jack == nullptr || jack->IsConnectedTo(mJackTarget);
    });
  }

  bool EnsureConnected() override {
    return Run([&] {
      if (!IsPortOpen()) return false;
      JackMidiOutput* jack = OpenJack();
      if (jack == nullptr || jack->IsConnectedTo(mJackTarget)) return true;
      std::string error;
      return jack->Connect(mJackTarget, error);
    });
  }

 private:
  std::unique_ptr<JackMidiOutput> MakeJackEnd(std::string& /*clientName*/) override {
    return std::make_unique<JackMidiOutput>();
  }

  // The client is named as RtMidi named its own, so that connections other
  // programs saved to it still find it. JACK refuses to connect a port whose
  // program has registered it but is not active yet: the output stays open
  // and EnsureConnected joins it later.
  void OpenOnJackEnd(JackMidiOutput& output, const std::string& port, const std::string& ownName) override {
    std::string error;
    if (!output.IsOpen() && !output.Open(ClientName(), ownName, error)) throw std::runtime_error(error);
    if (!output.Connect(port, error) && !output.Finds(port)) throw std::runtime_error(error);
    mJackTarget = port;
  }

  std::string mJackTarget;  // the port the JACK end plays to
};

class RtMidiSystem final : public MidiSystem {
 public:
  std::unique_ptr<MidiInput> CreateInput(const std::string& clientName, unsigned queueLimit) override {
    return std::make_unique<RtMidiInput>(clientName, queueLimit, std::make_shared<IgnoreFlags>(queueLimit));
  }
  std::unique_ptr<MidiOutput> CreateOutput(const std::string& clientName) override {
    return std::make_unique<RtMidiOutput>(clientName);
  }
  uint64_t PortChanges() override { return JackServerWatch::Instance().ChangesHeard(); }
  uint64_t PortArrival(const std::string& port) override { return JackServerWatch::Instance().PortArrival(port); }
};

}  // namespace

MidiSystem& SystemMidi() {
  static RtMidiSystem system;
  return system;
}

}  // namespace tarn::platform
