#pragma once
// How an open MIDI port of this program stays joined to the port it was
// opened on, as the idle's looks find it. JACK shows a new connection a
// period or so after it was made, so a connection counts as gone only once a
// look has seen it (or something came through it). Gone, it went with its
// port (the port is not listed, or a port of that name came into use anew:
// a program that restarted), or another program removed it while both ports
// stayed (a patchbay, a session manager): a connection removed so is left
// as it was left, until the port comes into use anew or the user chooses
// the port again. A program that ends takes its connections a moment before
// its ports, so a connection that went while its port is still listed
// counts as removed by another program only once the port has stayed a
// while. Plain data; the owner joins and closes.

#include <chrono>
#include <cstdint>

namespace tarn::app {

class PortLink {
 public:
  enum class State {
    kJoining,  // opened or joined; its connection not seen yet
    kJoined,   // its connection seen
    kCut,      // the connection went while the port stays (Removed once it stayed a while)
    kGone,     // the port went (or its connection with it)
  };
  // How long a port stays listed after its connection went before the
  // connection counts as removed by another program: a program that ends
  // takes its connections first and its ports a moment later (JACK:
  // 0.01-0.1 s, more on a busy machine).
  static constexpr std::chrono::seconds kRemovalSettles{1};

  // What a look found new. kCut: the connection went while the port is
  // listed (what came through it is let go at once); then kRemoved once the
  // port has stayed kRemovalSettles, or kPortWent.
  enum class News { kNone, kSeen, kConnectedAgain, kCut, kRemoved, kPortWent };

  // A join was tried now: connected tells whether the system took it;
  // arrival is the port's arrival mark (MidiSystem::PortArrival) before it.
  void Tried(bool connected, uint64_t arrival);
  // A look at now: listed, the port is listed and this program's end of it
  // open; connected, the connection is there now; used, something came
  // through it since the last look.
  News Look(bool listed, uint64_t arrival, bool connected, bool used, std::chrono::steady_clock::time_point now);

  State state() const { return mState; }
  // Cut, and known to be another program's doing: the port stayed.
  bool Removed() const { return mState == State::kCut && mRemoved; }
  // Whether what is sent or received now has a connection to go through, as
  // far as the looks know.
  bool Joined() const { return mState == State::kJoined || (mState == State::kJoining && mTook); }
  // Whether the system took the last join (a JACK port whose program is not
  // active yet is refused).
  bool Took() const { return mTook; }
  // The port of its name came into use anew since the link was joined or
  // last seen connected.
  bool Moved(uint64_t arrival) const { return arrival != mArrival; }
  // The port's arrival mark when the link was joined or last seen connected.
  uint64_t Arrival() const { return mArrival; }

 private:
  State mState = State::kJoining;
  bool mTook = false;
  uint64_t mArrival = 0;
  std::chrono::steady_clock::time_point mCutAt{};
  bool mRemoved = false;
};

}  // namespace tarn::app
