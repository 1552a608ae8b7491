#pragma once
// Include in exactly one file of a program, or build it into a library the
// program preloads: it replaces JACK's jack_client_close for the whole
// program.
//
// RtAudio's JACK back-end answers a server that goes away by closing the
// stream from a thread of its own, unseen by the program, which may be
// stopping, probing or restarting the same stream on its own thread at
// that moment. Every close that RtAudio makes from a thread other than the
// process's main thread comes 1.5 s late here, so that this race goes the
// bad way every time instead of once in a while. The program's own JACK
// clients are not touched.
#include <dlfcn.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

typedef struct _jack_client jack_client_t;

extern "C" int jack_client_close(jack_client_t* client) {
  using Close = int (*)(jack_client_t*);
  static const Close real = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "jack_client_close"));
  Dl_info info;
  const bool fromRtAudio = dladdr(__builtin_return_address(0), &info) != 0 && info.dli_fname != nullptr &&
                           std::string(info.dli_fname).find("librtaudio") != std::string::npos;
  const bool mainThread = ::getpid() == static_cast<pid_t>(::syscall(SYS_gettid));
  if (fromRtAudio && !mainThread) std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  return real(client);
}
