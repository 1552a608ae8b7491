#include <jack/jack.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "platform/CloseOnExec.h"
#include "platform/JackServerWatch.h"
#include "platform/MidiStackMessages.h"
#include "platform/Uncancelled.h"

namespace tarn::platform {

namespace {

constexpr const char* kWatchClientName = "Tarnwick watch";
constexpr auto kRetryInterval = std::chrono::seconds(1);
// A server that answered but refused the client is asked again sooner.
constexpr auto kRefusedRetryInterval = std::chrono::milliseconds(200);
// The longest wait for the server's word that a client of ours has gone.
constexpr auto kWordOfAnEnd = std::chrono::seconds(1);

// The server a new client would reach: JACK's own choice of name.
std::string ServerName() {
  const char* name = std::getenv("JACK_DEFAULT_SERVER");
  return name != nullptr ? name : "";
}

// The watch's client under its own name, else under one no other process
// uses. Right after a process of ours ended, the server can refuse a new
// client of a name that process's client had: what JACK keeps by a client's
// name (its socket, its semaphore) may still be in the ending process's
// hands. A server that did not answer is not asked twice.
jack_client_t* OpenWatchClient(jack_status_t& status) {
  const CloseOnExecForNewDescriptors ownSockets;
  jack_client_t* client = jack_client_open(kWatchClientName, JackNoStartServer, &status);
  if (client != nullptr || (status & JackServerFailed) != 0) return client;
  const std::string ownName = std::string(kWatchClientName) + " " + std::to_string(::getpid());
  return jack_client_open(ownName.c_str(), JackNoStartServer, &status);
}

}  // namespace

JackServerWatch& JackServerWatch::Instance() {
  // Never destroyed, but kept in the library's own memory rather than on
  // the heap: a plug-in library that its host unloads leaves nothing
  // behind (the watch holds no client once its owners are gone).
  alignas(JackServerWatch) static unsigned char storage[sizeof(JackServerWatch)];
  static JackServerWatch* const watch = new (storage) JackServerWatch();
  return *watch;
}

// The server's thread of this client: nothing but the flags. A server that
// stops in order first tells its clients that it ends (the first word),
// then goes on telling them of the clients it takes down, then drops them
// (the second); one that dies drops them at once (the first word only).
void JackServerWatch::OnServerAnnouncedEnd(jack_status_t /*status*/, const char* /*reason*/, void* self) {
  static_cast<JackServerWatch*>(self)->mGone.store(true, std::memory_order_release);
}

void JackServerWatch::OnConnectionEnded(void* self) {
  auto* watch = static_cast<JackServerWatch*>(self);
  watch->mConnectionEnded.store(true, std::memory_order_release);
  watch->mGone.store(true, std::memory_order_release);
}

// The client's thread for the server's news, past the library's lock:
// nothing but the record, and never JACK called back.
void JackServerWatch::OnClientRegistration(const char* name, int registered, void* self) {
  auto* watch = static_cast<JackServerWatch*>(self);
  RunUncancelled([watch, name, registered] {
    watch->mChanges.fetch_add(1, std::memory_order_release);
    if (registered == 0 && name != nullptr) watch->HeardEnd(name);
  });
}

void JackServerWatch::OnPortRegistration(uint32_t port, int registered, void* self) {
  auto* watch = static_cast<JackServerWatch*>(self);
  RunUncancelled([watch, port, registered] {
    if (registered != 0) watch->HeardArrival(port);
    watch->mChanges.fetch_add(1, std::memory_order_release);
  });
}

void JackServerWatch::OnPortConnection(uint32_t /*source*/, uint32_t /*destination*/, int /*connected*/,
                                       void* self) {
  auto* watch = static_cast<JackServerWatch*>(self);
  RunUncancelled([watch] { watch->mChanges.fetch_add(1, std::memory_order_release); });
}

void JackServerWatch::HeardEnd(const char* name) {
  const std::lock_guard<std::mutex> lock(mHeardMutex);
  if (!mAwaitedEnd.empty() && mAwaitedEnd == name) mAwaitedEndHeard.store(true, std::memory_order_release);
}

void JackServerWatch::HeardArrival(uint32_t port) {
  const std::lock_guard<std::mutex> lock(mHeardMutex);
  if (mArrivingCount < mArriving.size()) {
    mArriving[mArrivingCount++] = port;
  } else {
    mArrivalsLost = true;
  }
}

void JackServerWatch::HearChanges(jack_client_t* client) {
  jack_set_client_registration_callback(client, &JackServerWatch::OnClientRegistration, this);
  // JACK tells of a port as its program becomes active, and of one that an
  // active program registers: not of one registered before.
  jack_set_port_registration_callback(client, &JackServerWatch::OnPortRegistration, this);
  jack_set_port_connect_callback(client, &JackServerWatch::OnPortConnection, this);
}

void JackServerWatch::MarkArrivals() {
  std::array<uint32_t, kArrivalsKept> ports;
  std::size_t count = 0;
  bool lost = false;
  {
    const std::lock_guard<std::mutex> lock(mHeardMutex);
    ports = mArriving;
    count = std::exchange(mArrivingCount, 0);
    lost = std::exchange(mArrivalsLost, false);
  }
  if (lost) mArrivalFloor = ++mArrivalsHeard;
  for (std::size_t i = 0; i < count && mClient != nullptr; ++i) {
    const jack_port_t* port = jack_port_by_id(mClient, ports[i]);
    const char* name = port != nullptr ? jack_port_name(port) : nullptr;
    if (name != nullptr) mArrivals[name] = ++mArrivalsHeard;
  }
}

uint64_t JackServerWatch::PortArrival(const std::string& port) {
  const JackMessageScope messages;  // before the watch, as LetGoIfGone
  const std::lock_guard<std::recursive_mutex> lock(mMutex);
  if (Connected()) MarkArrivals();
  const auto found = mArrivals.find(port);
  return std::max(found != mArrivals.end() ? found->second : 0, mArrivalFloor);
}

bool JackServerWatch::Connected() const {
  return mClient != nullptr && !mGone.load(std::memory_order_acquire) && mServer == ServerName();
}

void JackServerWatch::LetGoIfGone() {
  // JACK's message functions first, then the watch: the order of every
  // caller that holds both.
  const JackMessageScope messages;
  const std::lock_guard<std::recursive_mutex> lock(mMutex);
  if (mClient == nullptr || Connected()) return;
  AwaitConnectionEnd();
  // Every client of the old server goes before a new one is opened.
  const std::vector<JackClientOwner*> owners(mOwners.begin(), mOwners.end());
  for (JackClientOwner* owner : owners) owner->ReleaseJackClients();
  CloseClient();
}

// A server that stops in order still tells each client of ours of the
// other clients it takes down, on the client's own thread, which holds a
// lock of JACK's library meanwhile; closing that client then cuts its
// thread short and leaves the lock held for good (the next close in the
// process hangs). Once the watch's own connection has ended the server has
// finished its telling.
void JackServerWatch::AwaitConnectionEnd() {
  if (!mGone.load(std::memory_order_acquire)) return;  // another server was chosen
  const auto until = std::chrono::steady_clock::now() + kWordOfAnEnd;
  while (!mConnectionEnded.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void JackServerWatch::CloseClient() {
  if (mClient == nullptr) return;
  const JackMessageScope messages;
  jack_client_close(mClient);
  mClient = nullptr;
  mHearing = false;
  mLife = 0;
  // Ids of the server that went would name other ports of the next.
  const std::lock_guard<std::mutex> lock(mHeardMutex);
  mArrivingCount = 0;
}

void JackServerWatch::CloseOwnClient(const std::string& client, const std::function<void()>& close) {
  const JackMessageScope messages;  // before the watch, as LetGoIfGone
  const std::lock_guard<std::recursive_mutex> lock(mMutex);
  const bool hearing = mHearing && Connected() && !client.empty();
  {
    // Awaited before it closes: the word may come before close returns.
    const std::lock_guard<std::mutex> awaited(mHeardMutex);
    mAwaitedEnd = client;
    mAwaitedEndHeard.store(false, std::memory_order_release);
  }
  close();
  const auto until = std::chrono::steady_clock::now() + kWordOfAnEnd;
  while (hearing && !mAwaitedEndHeard.load(std::memory_order_acquire) && !mGone.load(std::memory_order_acquire) &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const std::lock_guard<std::mutex> awaited(mHeardMutex);
  mAwaitedEnd.clear();
}

void JackServerWatch::CloseOwnClient(jack_client_t* client, bool active) {
  const JackMessageScope messages;  // before the watch, as LetGoIfGone
  CloseOwnClient(jack_get_client_name(client), [client, active] {
    if (active) jack_deactivate(client);
    jack_client_close(client);
  });
}

uint64_t JackServerWatch::Life() {
  const JackMessageScope messages;  // before the watch, as LetGoIfGone
  const std::lock_guard<std::recursive_mutex> lock(mMutex);
  LetGoIfGone();
  if (mClient != nullptr) return mLife;
  const auto now = std::chrono::steady_clock::now();
  const auto interval = mRefusal.empty() ? std::chrono::steady_clock::duration(kRetryInterval)
                                         : std::chrono::steady_clock::duration(kRefusedRetryInterval);
  const bool askedLately = mLastTry != std::chrono::steady_clock::time_point{} && now - mLastTry < interval;
  if (askedLately && mServer == ServerName()) return 0;
  mServer = ServerName();
  mLastTry = now;
  jack_status_t status{};
  jack_client_t* client = OpenWatchClient(status);
  if (client == nullptr) {
    mRefusal = (status & JackServerFailed) != 0
                   ? std::string()
                   : "the JACK server did not take the client \"" + std::string(kWatchClientName) +
                         "\" (JACK status " + std::to_string(static_cast<unsigned>(status)) + ")";
    return 0;
  }
  // Only a server that did not answer waits before it is asked again.
  mLastTry = {};
  mRefusal.clear();
  mGone.store(false, std::memory_order_release);
  mConnectionEnded.store(false, std::memory_order_release);
  // Both words are heard: JACK gives the first to the informed function and
  // the second, when there is one, to the plain one.
  jack_on_info_shutdown(client, &JackServerWatch::OnServerAnnouncedEnd, this);
  jack_on_shutdown(client, &JackServerWatch::OnConnectionEnded, this);
  // Active, to hear of the ends of other clients (of ours among them);
  // without a process function the server wakes it for no period.
  HearChanges(client);
  mHearing = jack_activate(client) == 0;
  mClient = client;
  mLife = ++mLives;
  return mLife;
}

void JackServerWatch::ServerGone(uint64_t life) {
  const JackMessageScope messages;  // before the watch, as LetGoIfGone
  const std::lock_guard<std::recursive_mutex> lock(mMutex);
  if (life != 0 && life == mLife) mGone.store(true, std::memory_order_release);
  LetGoIfGone();
}

std::vector<std::string> JackServerWatch::Ports(const char* type, unsigned long flags) {
  const JackMessageScope messages;  // before the watch, as LetGoIfGone
  const std::lock_guard<std::recursive_mutex> lock(mMutex);
  std::vector<std::string> names;
  if (Life() == 0) return names;
  const char** ports = jack_get_ports(mClient, nullptr, type, flags);
  if (ports == nullptr) return names;
  for (const char** port = ports; *port != nullptr; ++port) names.emplace_back(*port);
  jack_free(ports);
  return names;
}

std::vector<std::string> JackServerWatch::MidiSources() { return Ports(JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput); }

std::vector<std::string> JackServerWatch::MidiSinks() { return Ports(JACK_DEFAULT_MIDI_TYPE, JackPortIsInput); }

unsigned JackServerWatch::SampleRate() {
  const JackMessageScope messages;  // before the watch, as LetGoIfGone
  const std::lock_guard<std::recursive_mutex> lock(mMutex);
  if (Life() == 0) return 0;
  return static_cast<unsigned>(jack_get_sample_rate(mClient));
}

bool JackServerWatch::HasClient(const std::string& name) {
  const JackMessageScope messages;  // before the watch, as LetGoIfGone
  const std::lock_guard<std::recursive_mutex> lock(mMutex);
  if (Life() == 0) return false;
  char* uuid = jack_get_uuid_for_client_name(mClient, name.c_str());
  if (uuid == nullptr) return false;
  jack_free(uuid);
  return true;
}

bool JackServerWatch::AreConnected(const std::string& source, const std::string& destination) {
  const JackMessageScope messages;  // before the watch, as LetGoIfGone
  const std::lock_guard<std::recursive_mutex> lock(mMutex);
  if (Life() == 0) return false;
  const jack_port_t* port = jack_port_by_name(mClient, source.c_str());
  if (port == nullptr) return false;
  const char** peers = jack_port_get_all_connections(mClient, port);
  bool connected = false;
  for (const char** peer = peers; peer != nullptr && *peer != nullptr && !connected; ++peer) {
    connected = destination == *peer;
  }
  if (peers != nullptr) jack_free(peers);
  return connected;
}

bool JackServerWatch::Connect(const std::string& source, const std::string& destination) {
  const JackMessageScope messages;  // before the watch, as LetGoIfGone
  const std::lock_guard<std::recursive_mutex> lock(mMutex);
  if (AreConnected(source, destination)) return true;
  if (mClient == nullptr || jack_port_by_name(mClient, source.c_str()) == nullptr) return false;
  const int result = jack_connect(mClient, source.c_str(), destination.c_str());
  return result == 0 || result == EEXIST;
}

std::string JackServerWatch::Refusal() const {
  const std::lock_guard<std::recursive_mutex> lock(mMutex);
  return mRefusal;
}

uint64_t JackServerWatch::CurrentLife() const {
  const std::lock_guard<std::recursive_mutex> lock(mMutex);
  return Connected() ? mLife : 0;
}

void JackServerWatch::Register(JackClientOwner* owner) {
  const std::lock_guard<std::recursive_mutex> lock(mMutex);
  mOwners.insert(owner);
}

void JackServerWatch::Unregister(JackClientOwner* owner) {
  const JackMessageScope messages;  // before the watch, as LetGoIfGone
  const std::lock_guard<std::recursive_mutex> lock(mMutex);
  // With nobody left to tell, the watch holds no client either: one that
  // outlived its server would be freed by JACK's library under the watch.
  // Every close of an owner's client waited for the word of that client's
  // end, so the watch's thread is hearing of none of them now.
  if (mOwners.erase(owner) == 0 || !mOwners.empty() || mClient == nullptr) return;
  CloseClient();
}

}  // namespace tarn::platform
