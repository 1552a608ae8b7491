#pragma once
// Include in exactly one file of a test program: it wraps the system's
// jack_set_process_callback, jack_activate and jack_client_close for the
// whole program, to tell which of this process's JACK clients the server
// wakes: an active client with a process function is woken at every period
// (about 190 times a second at 256 frames), so an idle program should hold
// as few as it can (an active client without one is woken only by the
// server's news). It also keeps each such client's process thread until
// the client's close has returned. The program links JackWire.cpp: the
// process functions are wrapped for the wires that watch them too.
#include <dlfcn.h>
#include <jack/jack.h>
#include <pthread.h>

#include <map>
#include <mutex>
#include <set>
#include <string>

#include "tests/support/JackWire.h"

namespace tarn::test {

struct ActiveJackClientTable {
  std::mutex mutex;
  std::set<jack_client_t*> processing;  // a process function was set
  std::map<jack_client_t*, std::string> names;
  std::map<jack_client_t*, pthread_t> processThreads;
};

inline ActiveJackClientTable& ActiveJackClientsOfThisProcess() {
  static ActiveJackClientTable table;
  return table;
}

// The names of this process's clients that the server wakes at every
// period and that begin with prefix.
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

extern "C" int jack_set_process_callback(jack_client_t* client, JackProcessCallback callback, void* arg) {
  static const auto real =
      tarn::test::RealJackFunction<int (*)(jack_client_t*, JackProcessCallback, void*)>("jack_set_process_callback");
  const auto [wired, wiredArg] = tarn::test::WiredProcess(client, callback, arg);
  const int result = real(client, wired, wiredArg);
  if (result == 0 && callback != nullptr) {
    tarn::test::ActiveJackClientTable& table = tarn::test::ActiveJackClientsOfThisProcess();
    const std::lock_guard<std::mutex> lock(table.mutex);
    table.processing.insert(client);
  }
  return result;
}

extern "C" int jack_activate(jack_client_t* client) {
  static const auto real = tarn::test::RealJackFunction<int (*)(jack_client_t*)>("jack_activate");
  const int result = real(client);
  if (result == 0) {
    tarn::test::ActiveJackClientTable& table = tarn::test::ActiveJackClientsOfThisProcess();
    const std::lock_guard<std::mutex> lock(table.mutex);
    if (table.processing.count(client) == 0) return result;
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
    table.processing.erase(client);
  }
  const int result = real(client);
  tarn::test::ActiveJackClientTable& table = tarn::test::ActiveJackClientsOfThisProcess();
  const std::lock_guard<std::mutex> lock(table.mutex);
  table.processThreads.erase(client);
  return result;
}
