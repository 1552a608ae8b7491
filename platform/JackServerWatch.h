#pragma once
// Whether this process's JACK server answers, and which of its lives it is
// in. A JACK client made during an earlier life belongs to a server that
// has gone (stopped, restarted): it lists the ports the old server had and
// every operation fails. Worse, once a new server answers, JACK's library
// frees every client of the old one by itself, under its owner's feet. So
// the owners of JACK clients register here and are told to let their
// clients go as soon as the server has gone, before anything in the process
// opens a client again. A watching client without ports notices when the
// server goes; it also lists the server's MIDI ports for every MIDI object,
// which then open a client of their own only while one of their ports is
// open. The watch's client has no process function, so the server never
// wakes it for a period; it is activated only to hear of other clients'
// ends, of ports that come and go and of connections (JACK tells an
// inactive client of none).

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <jack/types.h>

namespace tarn::platform {

class JackClientOwner {
 public:
  // The server has gone: close every JACK client held (making none).
  virtual void ReleaseJackClients() = 0;

 protected:
  ~JackClientOwner() = default;
};

class JackServerWatch {
 public:
  // The process's watch, made on first use and kept to the end (its client
  // goes with the process: closing it while the process's statics are torn
  // down could meet a JACK library already taken down).
  static JackServerWatch& Instance();

  // The life of the server this process is connected to, connecting first
  // when it is not (after the owners have let go of an earlier life's
  // clients); 0 while no server answers. A server that did not answer is
  // asked again at most once a second, so callers may ask at any pace. Call
  // it before opening any JACK client.
  uint64_t Life();
  // The same without connecting: 0 once the server has gone.
  uint64_t CurrentLife() const;
  // Why a server that answered did not take the watch's client at the last
  // try, in words ("the JACK server did not take ..."); empty when it took
  // it or no server answered. Life() tries again soon after such a refusal.
  std::string Refusal() const;
  // When the server has gone: the owners let go of their clients and the
  // watch of its own, without connecting again. Cheap otherwise; the
  // owners call it as they work, so that the clients go soon after the
  // server, whoever opens the next one.
  void LetGoIfGone();

  // An owner whose own client heard first that the server of that life
  // went away says so: the watch then lets go as if its own client had
  // heard it, before anything opens a client of the new server.
  void ServerGone(uint64_t life);

  // The full names of the server's MIDI ports that send (what an input
  // connects to) or that receive (what an output connects to), in the
  // server's order; connects first as Life does, and lists nothing while no
  // server answers. Call it as an owner (registered).
  std::vector<std::string> MidiSources();
  std::vector<std::string> MidiSinks();
  // The same for ports of any type (JACK_DEFAULT_AUDIO_TYPE ...) with the
  // given flags (0: all).
  std::vector<std::string> Ports(const char* type, unsigned long flags);
  // The server's sample rate; 0 while no server answers.
  unsigned SampleRate();
  // Whether the server has a client of that name (false while none answers).
  bool HasClient(const std::string& name);
  // Connects the port source to destination (full names) unless they are
  // connected already; true when they are connected now. JACK refuses while
  // either port's client is not active yet.
  bool Connect(const std::string& source, const std::string& destination);
  // Whether the port source is connected to destination now (full names).
  bool AreConnected(const std::string& source, const std::string& destination);
  // A count that moves whenever the watch's client hears of a client or a
  // port that came or went, or of a connection made or undone: who keeps
  // connections looks at them again when it moved. It stays while no client
  // hears.
  uint64_t ChangesHeard() const { return mChanges.load(std::memory_order_acquire); }
  // A mark that changes each time the watch's client hears that the port of
  // that full name came into use: JACK tells of a port once its program is
  // active (all its ports as it activates), so a connection to it may be
  // made from then on. 0 until the first such word. Connecting to a port
  // whose program is still becoming active can leave the server's graph
  // waiting for that program's period until its client timeout (seconds,
  // with every sound of the server stopped), so a connection JACK refused
  // is tried again when this mark moves, rather than whenever a client or
  // port comes.
  uint64_t PortArrival(const std::string& port);

  // Runs close, which closes the JACK client of this process named client,
  // then waits (a second at most) for the server's word that this client
  // has gone, as the watch's own client hears it. JACK's library tells every other
  // client of the process of that end on the client's own thread while it
  // holds a lock of the whole process, and a client closed meanwhile leaves
  // the lock held for ever (the next open or close of any client hangs):
  // so no client of ours closes before the word of the one before. A
  // client of a server that has gone closes without waiting.
  void CloseOwnClient(const std::string& client, const std::function<void()>& close);
  // The same for a client opened with JACK's library: deactivated first when
  // it is active (JACK then ends its process thread after a period in
  // progress, which cannot be cut short), then closed.
  void CloseOwnClient(jack_client_t* client, bool active);

  // An owner lists ports through the watch or holds a JACK client from
  // Register to Unregister. The watch keeps its own client only while
  // there are owners.
  void Register(JackClientOwner* owner);
  void Unregister(JackClientOwner* owner);

 private:
  JackServerWatch() = default;
  static void OnServerAnnouncedEnd(jack_status_t status, const char* reason, void* self);
  static void OnConnectionEnded(void* self);
  static void OnClientRegistration(const char* name, int registered, void* self);
  static void OnPortRegistration(uint32_t port, int registered, void* self);
  static void OnPortConnection(uint32_t source, uint32_t destination, int connected, void* self);
  // Sets what the client hears of the server's changes, before it is active.
  void HearChanges(jack_client_t* client);
  // JACK's thread: a client has gone; a port came into use.
  void HeardEnd(const char* name);
  void HeardArrival(uint32_t port);
  // The ports heard coming since the last call get their marks (by name,
  // which JACK's thread may not ask for).
  void MarkArrivals();
  bool Connected() const;
  // Until the watch's connection to a server that announced its end has
  // ended too, a second at most.
  void AwaitConnectionEnd();
  void CloseClient();

  // Recursive: an owner letting go may ask for the current life.
  mutable std::recursive_mutex mMutex;
  std::set<JackClientOwner*> mOwners;
  jack_client_t* mClient = nullptr;
  std::string mServer;  // the server's name when it was last asked
  std::atomic<bool> mGone{false};
  std::atomic<bool> mConnectionEnded{false};
  bool mHearing = false;  // the client is active: it hears other clients' ends
  std::atomic<uint64_t> mChanges{0};
  // What JACK's thread records, under a lock that nothing holds for longer:
  // the client whose end CloseOwnClient awaits, and whether it was heard;
  // the ports heard coming, by JACK's id (too many at once: all may have).
  std::mutex mHeardMutex;
  std::string mAwaitedEnd;
  std::atomic<bool> mAwaitedEndHeard{false};
  static constexpr std::size_t kArrivalsKept = 256;
  std::array<uint32_t, kArrivalsKept> mArriving{};
  std::size_t mArrivingCount = 0;
  bool mArrivalsLost = false;
  // The UI side's marks: each port's last arrival, and the least mark of
  // every port (moved when arrivals were lost).
  std::map<std::string, uint64_t> mArrivals;
  uint64_t mArrivalsHeard = 0;
  uint64_t mArrivalFloor = 0;
  uint64_t mLife = 0;
  uint64_t mLives = 0;
  std::chrono::steady_clock::time_point mLastTry{};
  std::string mRefusal;
};

}  // namespace tarn::platform
