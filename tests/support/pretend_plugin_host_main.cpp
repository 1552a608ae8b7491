// A plug-in host as a program of its own, for tests of what becomes of the
// editor helper when the host's process ends: it starts the helper through
// the plug-in's client, as a plug-in in its host does.
//
//   pretend_plugin_host HELPER start         the helper started, nothing shown
//   pretend_plugin_host HELPER embed XID     its editor embedded in window XID
//   pretend_plugin_host HELPER dialog XID    embedded, then a file dialog open
//
// It reports on stdout, one line each: "started", then "embedded" once the
// helper's window is in XID, then "asking" just before it asks for the
// dialog (which it waits for). It serves the helper's socket until its
// stdin closes or it is ended.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/EditorHelperClient.h"

namespace {

using tarn::platform::EditorHelperClient;

void Say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

// Serves the helper's socket; false once stdin has closed.
bool ServeFor(EditorHelperClient& client, int ms) {
  pollfd ready[2] = {{STDIN_FILENO, POLLIN, 0}, {client.Fd(), POLLIN, 0}};
  poll(ready, client.Fd() >= 0 ? 2 : 1, ms);
  if ((ready[0].revents & (POLLIN | POLLHUP)) != 0) {
    char buffer[256];
    if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) return false;
  }
  client.ProcessIncoming();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: pretend_plugin_host HELPER start|embed XID|dialog XID\n");
    return 2;
  }
  const std::string mode = argv[2];
  EditorHelperClient client({argv[1], [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); },
                             5000});
  if (mode == "start") {
    if (!client.Start()) return 1;
    Say("started");
  } else if (argc > 3 && (mode == "embed" || mode == "dialog")) {
    if (!client.Open(static_cast<tarn::platform::NativeWindow>(std::stoul(argv[3])))) return 1;
    Say("started");
    while (client.Host().editorWindow == tarn::platform::kNoWindow) {
      if (!ServeFor(client, 20)) return 0;
    }
    Say("embedded");
    if (mode == "dialog") {
      tarn::platform::FileDialogRequest request;
      request.title = "Pretend host's file dialog";
      Say("asking");
      client.Dialogs().OpenFile(request);
    }
  } else {
    return 2;
  }
  while (ServeFor(client, 100)) {
  }
  return 0;
}
