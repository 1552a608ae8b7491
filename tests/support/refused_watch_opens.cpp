// Preloaded into the standalone program by its tests (LD_PRELOAD): a JACK
// server that runs refuses the program's server watch client, under any
// name, the first TARN_REFUSED_WATCH_OPENS times it is asked for it (as a
// server did right after the previous instance's client of that name
// ended). Every other client opens as usual.
#include <dlfcn.h>
#include <jack/jack.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

extern "C" jack_client_t* jack_client_open(const char* name, jack_options_t options, jack_status_t* status, ...) {
  using Open = jack_client_t* (*)(const char*, jack_options_t, jack_status_t*, ...);
  static const Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "jack_client_open"));
  static std::atomic<int> refusals{[] {
    const char* count = std::getenv("TARN_REFUSED_WATCH_OPENS");
    return count != nullptr ? std::atoi(count) : 0;
  }()};
  const char* server = nullptr;
  if ((options & JackServerName) != 0) {
    va_list rest;
    va_start(rest, status);
    server = va_arg(rest, const char*);
    va_end(rest);
  }
  if (name != nullptr && std::strncmp(name, "Tarnwick watch", 14) == 0 && refusals.fetch_sub(1) > 0) {
    // What the library answers when the server took the request but could
    // not make the client.
    if (status != nullptr) *status = static_cast<jack_status_t>(JackFailure | JackServerError);
    return nullptr;
  }
  return server != nullptr ? real(name, options, status, server) : real(name, options, status);
}
