// Preloaded into the standalone program by its tests (LD_PRELOAD): the
// program's first JACK deactivation (its stream stopping as it quits) waits
// while the file TARN_HELD_QUIT exists, having said so by creating the file
// of that name with ".held" after it. The quitting program holds its
// instance lock meanwhile, so a test can start another one certainly while
// it quits.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

typedef struct _jack_client jack_client_t;

extern "C" int jack_deactivate(jack_client_t* client) {
  using Deactivate = int (*)(jack_client_t*);
  static const Deactivate real = reinterpret_cast<Deactivate>(dlsym(RTLD_NEXT, "jack_deactivate"));
  static std::atomic<bool> held{false};
  const char* hold = std::getenv("TARN_HELD_QUIT");
  if (hold != nullptr && !held.exchange(true)) {
    const int mark = ::open((std::string(hold) + ".held").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    if (mark >= 0) ::close(mark);
    while (::access(hold, F_OK) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return real(client);
}
