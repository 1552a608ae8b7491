#pragma once
// A JACK client of a test's own (a keyboard, a recorder, a MIDI interface's
// program, a probe of the graph), opened and closed as the program opens
// and closes its own. JACK's library ends the threads of a client it closes
// with a cancel that may strike at any instruction; a thread cut short
// inside the allocator (ThreadSanitizer's too), a lock or the standard
// error stream leaves it held for the rest of the process, and the next
// close hangs. So the client's process and xrun functions run uncancelled,
// JACK's complaints reach a function that does, the client is deactivated
// before it closes, each close waits for the server's word of the close
// before (heard by the server watch, which a client here keeps connected
// while it lives), and when its server goes the watch lets it go with the
// program's own clients, before any client of the next server opens. A
// test uses no client of a server that went.
#include <jack/jack.h>

#include <string>

#include "platform/CloseOnExec.h"
#include "platform/JackServerWatch.h"
#include "platform/MidiStackMessages.h"
#include "platform/Uncancelled.h"

namespace tarn::test {

class JackTestClient final : private platform::JackClientOwner {
 public:
  // Opens the client name (JACK numbers the name when another client has
  // it) on the server JACK_DEFAULT_SERVER names; not active yet.
  explicit JackTestClient(const std::string& name) {
    platform::JackServerWatch& watch = platform::JackServerWatch::Instance();
    watch.Life();
    watch.Register(this);
    const platform::JackMessageScope messages;
    // Not for the programs the test starts.
    const platform::CloseOnExecForNewDescriptors ownSockets;
    mClient = jack_client_open(name.c_str(), JackNoStartServer, nullptr);
    if (mClient == nullptr) watch.Unregister(this);
  }
  ~JackTestClient() { Close(); }
  JackTestClient(const JackTestClient&) = delete;
  JackTestClient& operator=(const JackTestClient&) = delete;

  bool Ok() const { return mClient != nullptr; }
  // The client, null once closed.
  jack_client_t* Get() const { return mClient; }

  // Function (a member of owner's) is called at every period once the
  // client is active. Set before Activate.
  template <typename Owner, void (Owner::*Function)(jack_nframes_t)>
  void OnProcess(Owner* owner) {
    if (mClient != nullptr) jack_set_process_callback(mClient, &Process<Owner, Function>, owner);
  }
  // Function is called on the client's own thread at each xrun of the server.
  template <typename Owner, void (Owner::*Function)()>
  void OnXrun(Owner* owner) {
    if (mClient != nullptr) jack_set_xrun_callback(mClient, &Xrun<Owner, Function>, owner);
  }
  bool Activate() {
    if (mClient == nullptr) return false;
    const platform::JackMessageScope messages;
    mActive = jack_activate(mClient) == 0;
    return mActive;
  }

  // Deactivated and closed once the word of the close before it came; a
  // client of a server that went is let go with every other client of it.
  void Close() {
    if (mClient == nullptr) return;
    platform::JackServerWatch::Instance().LetGoIfGone();
    CloseClient();
  }

 private:
  void ReleaseJackClients() override { CloseClient(); }
  void CloseClient() {
    if (mClient == nullptr) return;
    platform::JackServerWatch& watch = platform::JackServerWatch::Instance();
    watch.CloseOwnClient(mClient, mActive);
    mClient = nullptr;
    mActive = false;
    watch.Unregister(this);
  }

  template <typename Owner, void (Owner::*Function)(jack_nframes_t)>
  static int Process(jack_nframes_t frames, void* owner) {
    platform::RunUncancelled([&] { (static_cast<Owner*>(owner)->*Function)(frames); });
    return 0;
  }
  template <typename Owner, void (Owner::*Function)()>
  static int Xrun(void* owner) {
    platform::RunUncancelled([&] { (static_cast<Owner*>(owner)->*Function)(); });
    return 0;
  }

  jack_client_t* mClient = nullptr;
  bool mActive = false;
};

}  // namespace tarn::test
