#pragma once
// A MIDI system (the machine's, or any other) whose outputs keep a record
// of every message they took, in order, as the program handed it over: a
// test that counts what the program asked for is then not decided by a
// loaded JACK server losing a message on the wire. Everything else passes
// through unchanged. One thread sends and reads the record (the program's
// UI thread); the system outlives the outputs it made.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/MidiPorts.h"

namespace tarn::test {

class RecordingMidiSystem final : public platform::MidiSystem {
 public:
  explicit RecordingMidiSystem(platform::MidiSystem& inner) : mInner(inner) {}

  std::unique_ptr<platform::MidiInput> CreateInput(const std::string& clientName, unsigned queueLimit) override {
    return mInner.CreateInput(clientName, queueLimit);
  }
  std::unique_ptr<platform::MidiOutput> CreateOutput(const std::string& clientName) override {
    return std::make_unique<RecordingOutput>(mInner.CreateOutput(clientName), mSent);
  }
  uint64_t PortChanges() override { return mInner.PortChanges(); }
  uint64_t PortArrival(const std::string& port) override { return mInner.PortArrival(port); }

  // What the outputs took, oldest first (a send that threw is not in it).
  const std::vector<std::vector<uint8_t>>& Sent() const { return mSent; }

 private:
  class RecordingOutput final : public platform::MidiOutput {
   public:
    RecordingOutput(std::unique_ptr<platform::MidiOutput> inner, std::vector<std::vector<uint8_t>>& sent)
        : mInner(std::move(inner)), mSent(sent) {}

    unsigned PortCount() override { return mInner->PortCount(); }
    std::string PortName(unsigned index) override { return mInner->PortName(index); }
    void OpenPort(unsigned index, const std::string& ownName) override { mInner->OpenPort(index, ownName); }
    void ClosePort() override { mInner->ClosePort(); }
    bool IsPortOpen() const override { return mInner->IsPortOpen(); }
    bool IsConnected() override { return mInner->IsConnected(); }
    bool EnsureConnected() override { return mInner->EnsureConnected(); }
    void SendMessage(const uint8_t* bytes, std::size_t size) override {
      mInner->SendMessage(bytes, size);
      mSent.emplace_back(bytes, bytes + size);
    }

   private:
    std::unique_ptr<platform::MidiOutput> mInner;
    std::vector<std::vector<uint8_t>>& mSent;
  };

  platform::MidiSystem& mInner;
  std::vector<std::vector<uint8_t>> mSent;
};

}  // namespace tarn::test
