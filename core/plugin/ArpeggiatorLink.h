#pragma once

#include <cstdint>
#include <type_traits>

namespace tarn {

// The calls the render loop makes of the chain's arpeggiator: NoteOn(note,
// velocity 0..1, channel), NoteOff(note), Reset(), Generation() (its reset
// counter) and GenerateEvents(nFrames, events, capacity, block start in
// quarter notes, transport running) -> count. Until the chain holds a class
// that offers them, no arpeggiator is ever active and notes go straight to
// the engines.
template <typename Arp>
struct GenerateEventsOf {
  using Event = void;
};

template <typename Arp>
  requires requires { &Arp::GenerateEvents; }
struct GenerateEventsOf<Arp> {
  template <typename F>
  struct Signature;
  template <typename C, typename E>
  struct Signature<int (C::*)(int, E*, int, double, bool)> {
    using Event = E;
  };
  using Event = typename Signature<decltype(&Arp::GenerateEvents)>::Event;
};

template <typename Arp>
concept PlayableArpeggiator = !std::is_void_v<typename GenerateEventsOf<Arp>::Event> &&
                              requires(Arp& arp, const Arp& constArp) {
                                arp.NoteOn(60, 1.0, 0);
                                arp.NoteOff(60);
                                arp.Reset();
                                static_cast<unsigned long long>(constArp.Generation());
                              };

// The event record the render loop keeps 256 of; a stand-in record while no
// arpeggiator can play.
struct NoArpEvent {
  int sampleOffset = 0;
  bool noteOn = false;
  int note = 0;
  int channel = 0;
  double velocity = 0.0;
};

template <typename Arp>
using ArpEventFor = std::conditional_t<PlayableArpeggiator<Arp>, typename GenerateEventsOf<Arp>::Event, NoArpEvent>;

}  // namespace tarn

namespace tarn::arp_link {

// The calls themselves; each does nothing for a class that cannot play.
template <typename Arp>
void NoteOn(Arp& arp, int note, double velocity, int channel) {
  if constexpr (PlayableArpeggiator<Arp>) arp.NoteOn(note, velocity, channel);
}

template <typename Arp>
void NoteOff(Arp& arp, int note) {
  if constexpr (PlayableArpeggiator<Arp>) arp.NoteOff(note);
}

template <typename Arp>
void Reset(Arp& arp) {
  if constexpr (PlayableArpeggiator<Arp>) arp.Reset();
}

template <typename Arp>
uint64_t Generation(const Arp& arp) {
  if constexpr (PlayableArpeggiator<Arp>) {
    return static_cast<uint64_t>(arp.Generation());
  } else {
    return 0;
  }
}

template <typename Arp>
int GenerateEvents(Arp& arp, int nFrames, ArpEventFor<Arp>* events, int capacity, double blockStartPpq,
                   bool transportRunning) {
  if constexpr (PlayableArpeggiator<Arp>) {
    return arp.GenerateEvents(nFrames, events, capacity, blockStartPpq, transportRunning);
  } else {
    return 0;
  }
}

}  // namespace tarn::arp_link
