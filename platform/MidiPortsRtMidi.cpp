// The machine's MIDI ports on Linux through RtMidi: one RtMidi object per
// back-end, their ports listed as one list (ALSA sequencer first, then
// JACK). RtMidi's exceptions pass through to the caller unchanged.
#include <unistd.h>

#include <RtMidi.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/MidiPorts.h"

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

// The back-ends' objects of one direction and the one whose port is open.
// The ALSA object is made at once; the JACK object on first use, because
// making it connects to the JACK server (when one runs) and a plug-in
// object that never lists or opens a port should not.
template <typename Object, typename Base>
class CombinedPorts : public Base {
 public:
  using Factory = std::function<std::unique_ptr<Object>(RtMidi::Api)>;

  explicit CombinedPorts(Factory make) : mMake(std::move(make)) {
    std::string alsaError;
    if (Compiled(RtMidi::LINUX_ALSA) && AlsaSequencerExists()) {
      try {
        mAlsa = mMake(RtMidi::LINUX_ALSA);
      } catch (const std::exception& error) {
        alsaError = error.what();
      }
    }
    mJackCompiled = Compiled(RtMidi::UNIX_JACK);
    if (mAlsa == nullptr && !mJackCompiled) {
      throw std::runtime_error(alsaError.empty() ? "no usable MIDI back-end (ALSA sequencer missing, JACK not compiled in)"
                                                 : alsaError);
    }
  }

  unsigned PortCount() override {
    unsigned count = 0;
    for (Object* object : Objects()) count += object->getPortCount();
    return count;
  }

  std::string PortName(unsigned index) override {
    auto [object, local] = Locate(index);
    return object->getPortName(local);
  }

  void OpenPort(unsigned index, const std::string& ownName) override {
    auto [object, local] = Locate(index);
    object->openPort(local, ownName);
    mOpen = object;
  }

  void ClosePort() override {
    Object* open = std::exchange(mOpen, nullptr);
    if (open != nullptr) open->closePort();
  }

  bool IsPortOpen() const override { return mOpen != nullptr && mOpen->isPortOpen(); }

 protected:
  Object* Open() const { return mOpen; }
  // The back-end objects made so far.
  std::vector<Object*> Existing() const {
    std::vector<Object*> objects;
    if (mAlsa != nullptr) objects.push_back(mAlsa.get());
    if (mJack != nullptr) objects.push_back(mJack.get());
    return objects;
  }
  // Every back-end object, the JACK one made when missing.
  std::vector<Object*> Objects() {
    std::vector<Object*> objects;
    if (mAlsa != nullptr) objects.push_back(mAlsa.get());
    if (mJack == nullptr && mJackCompiled) {
      try {
        mJack = mMake(RtMidi::UNIX_JACK);
      } catch (const std::exception&) {
        // Tried again next time: the server may have started by then.
      }
    }
    if (mJack != nullptr) objects.push_back(mJack.get());
    return objects;
  }

 private:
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
  std::unique_ptr<Object> mAlsa;
  std::unique_ptr<Object> mJack;
  bool mJackCompiled = false;
  Object* mOpen = nullptr;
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
    for (RtMidiIn* input : Existing()) input->ignoreTypes(sysEx, timing, activeSensing);
  }

  void GetMessage(std::vector<uint8_t>& bytes) override {
    bytes.clear();
    if (RtMidiIn* open = Open()) open->getMessage(&bytes);
  }

  void SetCallback(MessageCallback callback) override {
    CancelCallback();
    mFlags->callback = std::move(callback);
    mFlags->callbackSet = true;
    for (RtMidiIn* input : Existing()) input->setCallback(&CallbackTrampoline, mFlags.get());
  }

  void CancelCallback() override {
    if (!mFlags->callbackSet) return;
    mFlags->callbackSet = false;
    // The function itself stays: a driver thread may be inside it.
    for (RtMidiIn* input : Existing()) input->cancelCallback();
  }

 private:
  std::shared_ptr<IgnoreFlags> mFlags;
};

class RtMidiOutput final : public CombinedPorts<RtMidiOut, MidiOutput> {
 public:
  explicit RtMidiOutput(const std::string& clientName)
      : CombinedPorts([clientName](RtMidi::Api api) { return std::make_unique<RtMidiOut>(api, clientName); }) {}

  void SendMessage(const uint8_t* bytes, std::size_t size) override {
    RtMidiOut* open = Open();
    if (open == nullptr) throw std::runtime_error("no MIDI output port is open");
    open->sendMessage(bytes, size);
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
