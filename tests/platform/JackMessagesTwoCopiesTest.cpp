// Two copies of the program's JACK message functions in one process (two
// installed builds of the plug-in in one host, or a program with the
// platform code of its own that also loads the plug-in): each takes JACK's
// complaints through a function of its own, handing them on to the one
// that had them before. Whichever copy the host lets go of first, and
// however the copies and the host's own functions took turns, a complaint
// of JACK's library reaches the host's function once, as it would without
// them, and never code that is gone.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace tarn::platform {
namespace {

enum class Step { kLoadA, kLoadB, kTakeA, kTakeB, kUnloadA, kUnloadB, kHostHandsOn };

// What the host's own function heard.
std::vector<std::string>* gHeard = nullptr;
void HostsFunction(const char* text) { gHeard->push_back(text); }

// A host that sets a function of its own later, which hands each complaint
// on to the function it replaced.
void (*gHandedOnTo)(const char*) = nullptr;
void HostsFunctionThatHandsOn(const char* text) { gHandedOnTo(text); }

// A complaint of JACK's library: a client opened where no server runs.
void Complain() {
  ::setenv("JACK_DEFAULT_SERVER", ("tarn-no-server-" + std::to_string(::getpid())).c_str(), 1);
  jack_status_t status{};
  jack_client_t* client = jack_client_open("two copies", JackNoStartServer, &status);
  if (client != nullptr) jack_client_close(client);
}

// In a process of its own (a fault is a crash): 0 when the complaint
// reached the host's function as it did before any copy was loaded.
int RunSteps(const std::vector<Step>& steps) {
  std::vector<std::string> heard;
  gHeard = &heard;
  jack_set_error_function(HostsFunction);
  jack_set_info_function(HostsFunction);
  Complain();
  const std::vector<std::string> withoutCopies = heard;
  heard.clear();
  void* copies[2] = {nullptr, nullptr};
  for (const Step step : steps) {
    switch (step) {
      case Step::kLoadA:
      case Step::kLoadB: {
        const char* path = step == Step::kLoadA ? TARN_JACK_MESSAGES_COPY_A : TARN_JACK_MESSAGES_COPY_B;
        copies[step == Step::kLoadB] = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (copies[step == Step::kLoadB] == nullptr) {
          std::fprintf(stderr, "cannot load %s: %s\n", path, ::dlerror());
          return 2;
        }
        break;
      }
      case Step::kTakeA:
      case Step::kTakeB:
        reinterpret_cast<void (*)()>(::dlsym(copies[step == Step::kTakeB], "tarn_take_jack_messages"))();
        break;
      case Step::kUnloadA:
      case Step::kUnloadB:
        ::dlclose(copies[step == Step::kUnloadB]);
        break;
      case Step::kHostHandsOn:
        gHandedOnTo = jack_error_callback;
        jack_set_error_function(HostsFunctionThatHandsOn);
        break;
    }
  }
  Complain();
  if (heard == withoutCopies) return 0;
  std::fprintf(stderr, "the host's function heard %zu complaints, without the copies %zu:\n", heard.size(),
               withoutCopies.size());
  for (const std::string& text : heard) std::fprintf(stderr, "  %s\n", text.c_str());
  return 1;
}

TEST(JackMessagesTwoCopies, AComplaintReachesTheHostsFunctionOnceWhicheverCopyGoesFirst) {
  using S = Step;
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"A then B, A let go of first", {S::kLoadA, S::kTakeA, S::kLoadB, S::kTakeB, S::kUnloadA, S::kUnloadB}},
      {"A then B, B let go of first", {S::kLoadA, S::kTakeA, S::kLoadB, S::kTakeB, S::kUnloadB, S::kUnloadA}},
      {"A then B then A again, A let go of first",
       {S::kLoadA, S::kTakeA, S::kLoadB, S::kTakeB, S::kTakeA, S::kUnloadA, S::kUnloadB}},
      {"A then B then A again, both kept", {S::kLoadA, S::kTakeA, S::kLoadB, S::kTakeB, S::kTakeA}},
      {"A, then a host's function that hands on, then A again, A let go of",
       {S::kLoadA, S::kTakeA, S::kHostHandsOn, S::kTakeA, S::kUnloadA}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(std::exit(RunSteps(c.steps)), ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
}  // namespace tarn::platform
