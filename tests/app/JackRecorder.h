#pragma once
// A JACK client for tests that records what other clients play: two input
// ports connected to the given output ports, samples kept in room reserved
// up front (its process callback allocates nothing), and a pitch estimate
// of what it heard.
#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/JackTestClient.h"

#if defined(__SANITIZE_THREAD__)
extern "C" void AnnotateIgnoreReadsBegin(const char* file, int line);
extern "C" void AnnotateIgnoreReadsEnd(const char* file, int line);
#endif

namespace tarn::test {

class JackRecorder {
 public:
  explicit JackRecorder(double seconds = 4.0) {
    if (!mClient.Ok()) return;
    mRate = jack_get_sample_rate(mClient.Get());
    mLeft.assign(static_cast<std::size_t>(seconds * mRate), 0.0f);
    mPorts[0] = jack_port_register(mClient.Get(), "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    mPorts[1] = jack_port_register(mClient.Get(), "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    mClient.OnProcess<JackRecorder, &JackRecorder::Process>(this);
    mClient.Activate();
  }

  bool Ok() const { return mClient.Ok(); }
  // Connects an output port (by full name) to input 1 or 2.
  bool Connect(const std::string& output, int input) {
    return jack_connect(mClient.Get(), output.c_str(), jack_port_name(mPorts[input - 1])) == 0;
  }
  bool Disconnect(const std::string& output, int input) {
    return jack_disconnect(mClient.Get(), output.c_str(), jack_port_name(mPorts[input - 1])) == 0;
  }
  // Full names of the audio ports whose names match the pattern.
  std::vector<std::string> Ports(const char* pattern, unsigned long flags) {
    std::vector<std::string> names;
    const char** ports = jack_get_ports(mClient.Get(), pattern, JACK_DEFAULT_AUDIO_TYPE, flags);
    for (const char** port = ports; port != nullptr && *port != nullptr; ++port) names.emplace_back(*port);
    if (ports != nullptr) jack_free(ports);
    return names;
  }

  // Full names of the ports connected to a port (by full name).
  std::vector<std::string> Connections(const std::string& port) {
    std::vector<std::string> names;
    const char** peers =
        jack_port_get_all_connections(mClient.Get(), jack_port_by_name(mClient.Get(), port.c_str()));
    for (const char** peer = peers; peer != nullptr && *peer != nullptr; ++peer) names.emplace_back(*peer);
    if (peers != nullptr) jack_free(peers);
    return names;
  }

  void Start() { mRecording.store(true); }
  // Records from the start again; nothing counts as recorded until the
  // process callback has taken the request. One recorder serves many
  // recordings: every client opened and closed on a server is a chance
  // for JACK's client library to mix up the clients of a process (it
  // reuses a closed client's number before every client of the process
  // has heard that the old one closed).
  void Restart() {
    mRestart.store(true);
    mRecording.store(true);
  }
  long Frames() const { return mRestart.load() ? 0 : mWritten.load(); }
  std::vector<float> Left() const { return {mLeft.begin(), mLeft.begin() + Frames()}; }
  // The peak of the last frames recorded on input 1 (fewer at the start),
  // read while recording goes on.
  double RecentPeak(long frames) const {
    const long end = Frames();
    double peak = 0.0;
    for (long i = std::max(0L, end - frames); i < end; ++i) {
      peak = std::max(peak, static_cast<double>(std::fabs(mLeft[static_cast<std::size_t>(i)])));
    }
    return peak;
  }
  double Rate() const { return mRate; }

  static double Peak(const std::vector<float>& samples) {
    double peak = 0.0;
    for (float s : samples) peak = std::max(peak, static_cast<double>(std::fabs(s)));
    return peak;
  }
  // The fundamental from the strongest autocorrelation between 50 Hz and 2 kHz.
  static double PitchHz(const std::vector<float>& samples, double rate) {
    const int minLag = static_cast<int>(rate / 2000.0);
    const int maxLag = static_cast<int>(rate / 50.0);
    const std::size_t n = samples.size();
    if (n < static_cast<std::size_t>(2 * maxLag)) return 0.0;
    std::vector<double> correlation(static_cast<std::size_t>(maxLag + 1), 0.0);
    for (int lag = minLag; lag <= maxLag; ++lag) {
      double sum = 0.0;
      for (std::size_t i = 0; i + static_cast<std::size_t>(lag) < n; ++i) sum += samples[i] * samples[i + lag];
      correlation[static_cast<std::size_t>(lag)] = sum;
    }
    const double best = *std::max_element(correlation.begin(), correlation.end());
    // The first lag close to the best: the period, not a multiple of it.
    for (int lag = minLag + 1; lag < maxLag; ++lag) {
      const double c = correlation[static_cast<std::size_t>(lag)];
      if (c >= 0.9 * best && c >= correlation[static_cast<std::size_t>(lag - 1)] &&
          c >= correlation[static_cast<std::size_t>(lag + 1)]) {
        return rate / lag;
      }
    }
    return 0.0;
  }

 private:
  void Process(jack_nframes_t frames) {
    if (!mRecording.load()) return;
    const auto* in = static_cast<const float*>(jack_port_get_buffer(mPorts[0], frames));
    long written = mWritten.load();
    if (mRestart.load()) {
      written = 0;
      mWritten.store(0);
      mRestart.store(false);
    }
    for (jack_nframes_t i = 0; i < frames && written < static_cast<long>(mLeft.size()); ++i) {
      mLeft[static_cast<std::size_t>(written++)] = ReadPort(in, i);
    }
    mWritten.store(written);
  }
  // The playing client's thread wrote the port's buffer, and the server
  // (another process) woke this thread to read it: a hand-over that
  // ThreadSanitizer cannot see.
  static float ReadPort(const float* buffer, jack_nframes_t i) {
#if defined(__SANITIZE_THREAD__)
    AnnotateIgnoreReadsBegin(__FILE__, __LINE__);
    const float sample = buffer[i];
    AnnotateIgnoreReadsEnd(__FILE__, __LINE__);
    return sample;
#else
    return buffer[i];
#endif
  }

  jack_port_t* mPorts[2] = {nullptr, nullptr};
  double mRate = 48000.0;
  std::vector<float> mLeft;
  std::atomic<long> mWritten{0};
  std::atomic<bool> mRecording{false};
  std::atomic<bool> mRestart{false};
  // Last: it closes before what its periods use goes.
  JackTestClient mClient{"recorder"};
};

}  // namespace tarn::test
