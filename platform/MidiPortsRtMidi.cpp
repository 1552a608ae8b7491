// The machine's MIDI ports on Linux through RtMidi: one RtMidi object per
// back-end, their ports listed as one list (ALSA sequencer first, then
// JACK). RtMidi's errors reach the caller as exceptions, as RtMidi throws
// them; its warnings and JACK's complaints go to the MIDI stack's log.
#include <unistd.h>

#include <RtMidi.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/JackServerWatch.h"
#include "platform/MidiPorts.h"
#include "platform/MidiStackMessages.h"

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

  // Also the moment to let go of the clients of a JACK server that has
  // gone, before anything of this object touches them.
  template <typename Call>
  auto Run(Call call) -> decltype(call()) {
    failed = false;
    const JackMessageScope messages;
    JackServerWatch::Instance().LetGoIfGone();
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

// The back-ends' objects of one direction and the one whose port is open.
// Each object is made on first use: making it connects to the ALSA
// sequencer or to the JACK server, and a plug-in object that never lists
// or opens a port should not. A JACK object is made only while a server
// answers (RtMidi would otherwise complain on the standard error stream),
// and made again after the server has gone and come back.
template <typename Object, typename Base>
class CombinedPorts : public Base, private JackClientOwner {
 public:
  using Factory = std::function<std::unique_ptr<Object>(RtMidi::Api)>;

  explicit CombinedPorts(Factory make)
      : mMake(std::move(make)),
        mAlsaUsable(Compiled(RtMidi::LINUX_ALSA) && AlsaSequencerExists()),
        mJackCompiled(Compiled(RtMidi::UNIX_JACK)) {
    if (!mAlsaUsable && !mJackCompiled) {
      throw std::runtime_error("no usable MIDI back-end (ALSA sequencer missing, JACK not compiled in)");
    }
  }

  ~CombinedPorts() override {
    const JackMessageScope messages;
    ReleaseJackClients();
    mOpen = nullptr;
    mAlsa.reset();
  }

  unsigned PortCount() override {
    return mTrap.Run([this] {
      unsigned count = 0;
      for (Object* object : Objects()) count += object->getPortCount();
      return count;
    });
  }

  std::string PortName(unsigned index) override {
    return mTrap.Run([&] {
      auto [object, local] = Locate(index);
      return object->getPortName(local);
    });
  }

  void OpenPort(unsigned index, const std::string& ownName) override {
    mTrap.Run([&] {
      auto [object, local] = Locate(index);
      object->openPort(local, ownName);
      mTrap.ThrowIfFailed();
      mOpen = object;
    });
  }

  void ClosePort() override {
    mTrap.Run([this] {
      Object* open = std::exchange(mOpen, nullptr);
      if (open != nullptr) open->closePort();
    });
  }

  // A port of a JACK server that has gone is closed, whatever RtMidi says.
  bool IsPortOpen() const override {
    if (mOpen == nullptr) return false;
    if (mOpen == mJack.get() && mJackLife != JackServerWatch::Instance().CurrentLife()) return false;
    return mOpen->isPortOpen();
  }

 protected:
  Object* Open() const { return mOpen; }
  ErrorTrap& Trap() { return mTrap; }
  // The back-end objects made so far.
  std::vector<Object*> Existing() const {
    std::vector<Object*> objects;
    if (mAlsa != nullptr) objects.push_back(mAlsa.get());
    if (mJack != nullptr) objects.push_back(mJack.get());
    return objects;
  }

 private:
  void ReleaseJackClients() override {
    if (mJack == nullptr) return;
    const JackMessageScope messages;
    if (mOpen == mJack.get()) mOpen = nullptr;
    mJack.reset();
    JackServerWatch::Instance().Unregister(this);
  }

  // Every usable back-end's object, made when missing.
  std::vector<Object*> Objects() {
    if (mAlsaUsable && mAlsa == nullptr && !mAlsaFailed) {
      mAlsa = Make(RtMidi::LINUX_ALSA);
      mAlsaFailed = mAlsa == nullptr;
    }
    if (mJackCompiled) {
      const uint64_t life = JackServerWatch::Instance().Life();
      if (mJack != nullptr && mJackLife != life) ReleaseJackClients();
      // Tried again next time when it fails: the server may be back by then.
      if (mJack == nullptr && life != 0) {
        mJack = Make(RtMidi::UNIX_JACK);
        mJackLife = life;
        if (mJack != nullptr) JackServerWatch::Instance().Register(this);
      }
    }
    return Existing();
  }

  std::unique_ptr<Object> Make(RtMidi::Api api) {
    try {
      std::unique_ptr<Object> object = mMake(api);
      object->setErrorCallback(&ErrorTrap::OnError, &mTrap);
      return object;
    } catch (const std::exception& error) {
      ReportMidiStackMessage(std::string("RtMidi: ") + error.what());
      return nullptr;
    }
  }

  std::pair<Object*, unsigned> Locate(unsigned index) {
    unsigned first = 0;
    for (Object* object : Objects()) {
      const unsigned count = object->getPortCount();
      if (index < first + count) return {object, index - first};
      first += count;
    }
    throw std::out_of_range("MIDI port index " + std::to_string(index) + " does not exist");
  }

  Factory mMake;
  const bool mAlsaUsable;
  const bool mJackCompiled;
  bool mAlsaFailed = false;
  std::unique_ptr<Object> mAlsa;
  std::unique_ptr<Object> mJack;
  uint64_t mJackLife = 0;  // the server's life the JACK object belongs to
  Object* mOpen = nullptr;
  ErrorTrap mTrap;
};

// What every back-end object of one input shares, including those made
// later: the filter and the message callback.
struct IgnoreFlags {
  bool sysEx = true;
  bool timing = true;
  bool activeSensing = true;
  MidiInput::MessageCallback callback;
  bool callbackSet = false;
};

void CallbackTrampoline(double /*timeStamp*/, std::vector<unsigned char>* message, void* user) {
  auto* flags = static_cast<IgnoreFlags*>(user);
  if (message != nullptr && !message->empty() && flags->callback) flags->callback(message->data(), message->size());
}

class RtMidiInput final : public CombinedPorts<RtMidiIn, MidiInput> {
 public:
  RtMidiInput(const std::string& clientName, unsigned queueLimit, std::shared_ptr<IgnoreFlags> flags)
      : CombinedPorts([clientName, queueLimit, flags](RtMidi::Api api) {
          auto input = std::make_unique<RtMidiIn>(api, clientName, queueLimit);
          input->ignoreTypes(flags->sysEx, flags->timing, flags->activeSensing);
          if (flags->callbackSet) input->setCallback(&CallbackTrampoline, flags.get());
          return input;
        }),
        mFlags(std::move(flags)) {}

  void IgnoreTypes(bool sysEx, bool timing, bool activeSensing) override {
    mFlags->sysEx = sysEx;
    mFlags->timing = timing;
    mFlags->activeSensing = activeSensing;
    Trap().Run([&] {
      for (RtMidiIn* input : Existing()) input->ignoreTypes(sysEx, timing, activeSensing);
    });
  }

  void GetMessage(std::vector<uint8_t>& bytes) override {
    bytes.clear();
    Trap().Run([&] {
      if (RtMidiIn* open = Open()) open->getMessage(&bytes);
    });
  }

  void SetCallback(MessageCallback callback) override {
    CancelCallback();
    mFlags->callback = std::move(callback);
    mFlags->callbackSet = true;
    Trap().Run([&] {
      for (RtMidiIn* input : Existing()) input->setCallback(&CallbackTrampoline, mFlags.get());
    });
  }

  void CancelCallback() override {
    if (!mFlags->callbackSet) return;
    mFlags->callbackSet = false;
    // The function itself stays: a driver thread may be inside it.
    Trap().Run([&] {
      for (RtMidiIn* input : Existing()) input->cancelCallback();
    });
  }

 private:
  std::shared_ptr<IgnoreFlags> mFlags;
};

class RtMidiOutput final : public CombinedPorts<RtMidiOut, MidiOutput> {
 public:
  explicit RtMidiOutput(const std::string& clientName)
      : CombinedPorts([clientName](RtMidi::Api api) { return std::make_unique<RtMidiOut>(api, clientName); }) {}

  void SendMessage(const uint8_t* bytes, std::size_t size) override {
    Trap().Run([&] {
      RtMidiOut* open = Open();
      if (open == nullptr) throw std::runtime_error("no MIDI output port is open");
      open->sendMessage(bytes, size);
    });
  }
};

class RtMidiSystem final : public MidiSystem {
 public:
  std::unique_ptr<MidiInput> CreateInput(const std::string& clientName, unsigned queueLimit) override {
    return std::make_unique<RtMidiInput>(clientName, queueLimit, std::make_shared<IgnoreFlags>());
  }
  std::unique_ptr<MidiOutput> CreateOutput(const std::string& clientName) override {
    return std::make_unique<RtMidiOutput>(clientName);
  }
};

}  // namespace

MidiSystem& SystemMidi() {
  static RtMidiSystem system;
  return system;
}

}  // namespace tarn::platform
