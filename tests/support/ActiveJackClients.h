#pragma once
// Include in exactly one file of a test program: it wraps the system's
// jack_activate and jack_client_close for the whole program, to tell which
// of this process's JACK clients are active. The server wakes an active
// client at every period (about 190 times a second at 256 frames), so an
// idle program should hold as few as it can. It also keeps each active
// client's process thread until the client's close has returned.
#include <dlfcn.h>
#include <jack/jack.h>
#include <pthread.h>

#include <map>
#include <mutex>
#include <set>
#include <string>

namespace tarn::test {

struct ActiveJackClientTable {
  std::mutex mutex;
  std::map<jack_client_t*, std::string> names;
  std::map<jack_client_t*, pthread_t> processThreads;
};

inline ActiveJackClientTable& ActiveJackClientsOfThisProcess() {
  static ActiveJackClientTable table;
  return table;
}

// The names of this process's active clients that begin with prefix.
inline std::set<std::string> ActiveJackClients(const std::string& prefix) {
  ActiveJackClientTable& table = ActiveJackClientsOfThisProcess();
  const std::lock_guard<std::mutex> lock(table.mutex);
  std::set<std::string> names;
  for (const auto& [client, name] : table.names) {
    if (name.rfind(prefix, 0) == 0) names.insert(name);
  }
  return names;
}

// Whether thread runs the periods of a client of this process that was
// activated and whose close has not returned.
inline bool IsProcessThreadOfAnOpenClient(pthread_t thread) {
  ActiveJackClientTable& table = ActiveJackClientsOfThisProcess();
  const std::lock_guard<std::mutex> lock(table.mutex);
  for (const auto& [client, running] : table.processThreads) {
    if (pthread_equal(running, thread) != 0) return true;
  }
  return false;
}

template <typename Function>
Function RealJackFunction(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace tarn::test

extern "C" int jack_activate(jack_client_t* client) {
  static const auto real = tarn::test::RealJackFunction<int (*)(jack_client_t*)>("jack_activate");
  const int result = real(client);
  if (result == 0) {
    tarn::test::ActiveJackClientTable& table = tarn::test::ActiveJackClientsOfThisProcess();
    const std::lock_guard<std::mutex> lock(table.mutex);
    table.names[client] = jack_get_client_name(client);
    table.processThreads[client] = jack_client_thread_id(client);
  }
  return result;
}

extern "C" int jack_client_close(jack_client_t* client) {
  static const auto real = tarn::test::RealJackFunction<int (*)(jack_client_t*)>("jack_client_close");
  {
    tarn::test::ActiveJackClientTable& table = tarn::test::ActiveJackClientsOfThisProcess();
    const std::lock_guard<std::mutex> lock(table.mutex);
    table.names.erase(client);
  }
  const int result = real(client);
  tarn::test::ActiveJackClientTable& table = tarn::test::ActiveJackClientsOfThisProcess();
  const std::lock_guard<std::mutex> lock(table.mutex);
  table.processThreads.erase(client);
  return result;
}
