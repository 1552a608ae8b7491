// The simulated TX81Z as a program of its own, for tests that reach a unit
// in another process over JACK MIDI (the server JACK_DEFAULT_SERVER names).
// The unit hears on "<name> In:TX81Z in" and speaks on "<name>:TX81Z out".
//
// Options, on the command line and, while it runs, one per line on stdin:
//   --name=CLIENT            JACK client name (start only; default "TX81Z")
//   --channel=N              basic receive channel 0..15, 16 = omni
//   --mode=single|performance
//   --memory-protect=on|off
//   --echo=on|off            send back everything it hears
//   --no-answer=on|off       hears everything, says nothing
//   --answer-delay-ms=N      from hearing a request to its answer
//   --wrong-checksum=on|off  every bulk leaves with its checksum off by one
//   --answers-left=N         stops answering after N more answers (-1: never)
//   --memory-protect-stuck=on|off  refuses every memory bulk, protect cannot go off
//   --loss-percent=N         each message, to the unit or from it, lost with N % chance
//   --doubling-percent=N     each message arrives twice with N % chance
//   --late-percent=N         each answer leaves late with N % chance ...
//   --late-by-ms=N           ... by this much
//   --seed=N                 seeds the wire's faults (the same faults each run)
//
// It reports on stdout, one line each: "ready" once its ports exist,
// "ok <option>" for an option taken on stdin, "error <text>" for one it
// refused, "heard <hex bytes>" for every message it hears, "said <hex
// bytes>" for every piece it puts on the wire (after the heard lines of the
// same moment: an answer leaves some time after its request was heard),
// "unsent <reason>" for a piece its port did not take, and
// "mode single|performance" at the start and whenever its mode changes.
// It ends on SIGTERM or SIGINT and when its stdin closes.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/SimulatedTx81zOnJack.h"

namespace {

using tarn::test::SimulatedTx81z;

volatile sig_atomic_t gStop = 0;

void OnStopSignal(int) { gStop = 1; }

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void Say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

std::optional<bool> OnOff(std::string_view value) {
  if (value == "on") return true;
  if (value == "off") return false;
  return std::nullopt;
}

std::optional<int> Number(std::string_view value, int lo, int hi) {
  try {
    std::size_t used = 0;
    const int number = std::stoi(std::string(value), &used);
    if (used != value.size() || number < lo || number > hi) return std::nullopt;
    return number;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Sets one unit option; the reason it was refused, or empty.
std::string Apply(SimulatedTx81z& unit, std::string_view option) {
  const std::size_t equals = option.find('=');
  if (option.substr(0, 2) != "--" || equals == std::string_view::npos) return "not --option=value";
  const std::string_view key = option.substr(2, equals - 2);
  const std::string_view value = option.substr(equals + 1);
  const std::optional<bool> flag = OnOff(value);
  if (key == "channel") {
    const auto channel = Number(value, 0, 16);
    if (!channel) return "channel is 0..16";
    unit.basicChannel = *channel;
  } else if (key == "mode") {
    if (value != "single" && value != "performance") return "mode is single or performance";
    unit.mode = value == "single" ? SimulatedTx81z::Mode::kSingle : SimulatedTx81z::Mode::kPerformance;
  } else if (key == "answer-delay-ms") {
    const auto delay = Number(value, 0, 60000);
    if (!delay) return "answer-delay-ms is 0..60000";
    unit.answerDelayMs = *delay;
  } else if (key == "answers-left") {
    const auto left = Number(value, -1, 1000000);
    if (!left) return "answers-left is -1 or more";
    unit.answersLeft = *left;
  } else if (key == "loss-percent" || key == "doubling-percent" || key == "late-percent") {
    const auto percent = Number(value, 0, 100);
    if (!percent) return std::string(key) + " is 0..100";
    double* target = key == "loss-percent" ? &unit.lossRate : key == "doubling-percent" ? &unit.doublingRate : &unit.lateRate;
    *target = *percent / 100.0;
  } else if (key == "late-by-ms") {
    const auto late = Number(value, 0, 60000);
    if (!late) return "late-by-ms is 0..60000";
    unit.lateByMs = *late;
  } else if (key == "seed") {
    const auto seed = Number(value, 0, 1000000000);
    if (!seed) return "seed is 0..1000000000";
    unit.Seed(static_cast<uint32_t>(*seed));
  } else if (key == "memory-protect" || key == "echo" || key == "no-answer" || key == "wrong-checksum" ||
             key == "memory-protect-stuck") {
    if (!flag) return std::string(key) + " is on or off";
    bool* target = key == "memory-protect"         ? &unit.memoryProtect
                   : key == "echo"                 ? &unit.echoes
                   : key == "no-answer"            ? &unit.answersNothing
                   : key == "memory-protect-stuck" ? &unit.memoryProtectStuck
                                                   : &unit.wrongChecksum;
    *target = *flag;
  } else {
    return "unknown option " + std::string(key);
  }
  return {};
}

std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string text;
  char byte[4];
  for (const uint8_t b : bytes) {
    std::snprintf(byte, sizeof byte, text.empty() ? "%02X" : " %02X", b);
    text += byte;
  }
  return text;
}

const char* ModeName(SimulatedTx81z::Mode mode) {
  return mode == SimulatedTx81z::Mode::kSingle ? "single" : "performance";
}

// Reads what stdin has; false at its end. Whole lines go to onLine.
template <typename OnLine>
bool ReadStdin(std::string& pending, OnLine onLine) {
  char buffer[512];
  const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
  if (got == 0) return false;
  if (got < 0) return errno == EINTR || errno == EAGAIN;
  pending.append(buffer, static_cast<std::size_t>(got));
  for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
    std::string line = pending.substr(0, end);
    pending.erase(0, end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) onLine(line);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string client = "TX81Z";
  std::vector<std::string_view> options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument.rfind("--name=", 0) == 0) {
      client = std::string(argument.substr(7));
    } else {
      options.push_back(argument);
    }
  }

  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  try {
    tarn::test::SimulatedTx81zOnJack jack(client);
    SimulatedTx81z& unit = jack.Unit();
    for (const std::string_view option : options) {
      const std::string refused = Apply(unit, option);
      if (!refused.empty()) {
        std::fprintf(stderr, "simulated_tx81z: %s\n", refused.c_str());
        return 2;
      }
    }
    Say("ready");
    Say(std::string("mode ") + ModeName(unit.mode));

    std::size_t reported = 0;
    SimulatedTx81z::Mode shownMode = unit.mode;
    std::string pending;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    while (gStop == 0) {
      // Waits at most a millisecond for stdin, which paces the loop.
      if (::poll(&input, 1, 1) > 0 && (input.revents & (POLLIN | POLLHUP)) != 0) {
        const bool open = ReadStdin(pending, [&](const std::string& line) {
          const std::string refused = Apply(unit, line);
          Say(refused.empty() ? "ok " + line : "error " + refused);
        });
        if (!open) break;
      }
      const tarn::test::SimulatedTx81zOnJack::Said said = jack.Step(NowMs());
      for (; reported < unit.heard.size(); ++reported) Say("heard " + Hex(unit.heard[reported]));
      for (const std::vector<uint8_t>& piece : said.pieces) Say("said " + Hex(piece));
      for (const std::string& refusal : said.refusals) Say("unsent " + refusal);
      if (unit.mode != shownMode) {
        shownMode = unit.mode;
        Say(std::string("mode ") + ModeName(shownMode));
      }
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "simulated_tx81z: %s\n", error.what());
    return 1;
  }
  return 0;
}
