// Cost of the arpeggiator on the audio thread: one second at 48 kHz in
// blocks of 512, the arpeggiator's events and the player that plays and
// tracks them. "x_realtime" is audio time over processing time.

#include <benchmark/benchmark.h>

#include "dsp/Arpeggiator.h"
#include "dsp/ArpeggiatorPlayer.h"

namespace {

using namespace tarn::dsp;

constexpr int kBlock = 512;
constexpr int kBlocksPerSecond = 48000 / kBlock;

class NullSink final : public ArpNoteSink {
 public:
  void ArpNoteOn(int note, int, int) override { benchmark::DoNotOptimize(note); }
  void ArpNoteOff(int note, int) override { benchmark::DoNotOptimize(note); }
};

// mode knob, rate knob, note count; 300 BPM.
void Configure(Arpeggiator& arp, double modeKnob, double rateKnob, int notes) {
  arp.SetParam(0, modeKnob);
  arp.SetParam(1, 1.0);  // four octaves
  arp.SetParam(2, rateKnob);
  arp.SetParam(3, 0.5);
  arp.SetParam(4, 0.6);
  arp.SetTempo(300.0);
  for (int i = 0; i < notes; ++i) arp.NoteOn(40 + 3 * i, 0.8, 0);
}

void RunSecond(benchmark::State& state, double modeKnob, double rateKnob, int notes) {
  Arpeggiator arp;
  ArpeggiatorPlayer player;
  NullSink sink;
  player.BeginBlock(&arp, kBlock, 0.0, false, sink);  // takes the arpeggiator over (and resets it)
  Configure(arp, modeKnob, rateKnob, notes);
  std::int64_t events = 0;
  for (auto _ : state) {
    for (int b = 0; b < kBlocksPerSecond; ++b) {
      player.BeginBlock(&arp, kBlock, 0.0, false, sink);
      events += static_cast<std::int64_t>(player.BlockEvents().size());
      for (int v = 0; v < kBlock;) {
        player.PlayDue(v, sink);
        const int next = player.NextEventOffset();
        v = next > v ? next : kBlock;
      }
    }
  }
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(kBlocksPerSecond * kBlock) / 48000.0, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["events_per_second"] = static_cast<double>(events) / static_cast<double>(state.iterations());
}

// Three notes Up at 1/16: an ordinary pattern.
void BM_ArpeggiatorUpThreeNotes(benchmark::State& state) { RunSecond(state, 0.0, 3.0 / 11.0, 3); }
// Sixteen notes as a chord at 1/64: the busiest case, 16 note-ons and
// 16 note-offs every 300 samples.
void BM_ArpeggiatorChordSixteenNotesFast(benchmark::State& state) { RunSecond(state, 1.0, 0.0, 16); }
// Random over 16 notes and four octaves at 1/64.
void BM_ArpeggiatorRandomSixteenNotesFast(benchmark::State& state) { RunSecond(state, 0.6, 0.0, 16); }

BENCHMARK(BM_ArpeggiatorUpThreeNotes);
BENCHMARK(BM_ArpeggiatorChordSixteenNotesFast);
BENCHMARK(BM_ArpeggiatorRandomSixteenNotesFast);

}  // namespace
