// A plug-in host as a program of its own, for tests of what becomes of the
// editor helper when the host's process ends: it starts the helper through
// the plug-in's client, as a plug-in in its host does.
//
//   pretend_plugin_host HELPER start         the helper started, nothing shown
//   pretend_plugin_host HELPER close XID     its editor opened in window XID,
//                                            closed at a line on stdin
//   pretend_plugin_host HELPER embed XID     its editor embedded in window XID
//   pretend_plugin_host HELPER loading XID   embedded, its page still loading
//   pretend_plugin_host HELPER loaded XID    embedded, its page loaded
//   pretend_plugin_host HELPER hidden XID    loaded, until the page is hidden
//   pretend_plugin_host HELPER dialog XID    embedded, then a file dialog open
//
// It reports on stdout, one line each: "keeper PID" (below), "started",
// then "embedded" once the helper's window is in XID, "loading" once the
// page's script runs (it never finishes), "loaded", "hidden" once the page
// says it is out of sight, "asking" just before it asks for the dialog
// (which it waits for), "closing" just before it closes the editor (which
// waits for the helper to end). It serves the helper's socket until its
// stdin closes or it is ended.
//
// Its end of the helper's socket lives on in a child of its own, the
// keeper, as in a host whose forked process (a crash reporter, a scanner)
// holds its descriptors: the helper never sees the socket hang up and must
// notice by itself that its host is gone. The keeper ends with the test.
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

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

// Forks the keeper; it waits for the host's parent (the test) to end.
void StartKeeper() {
  const int test = static_cast<int>(syscall(SYS_pidfd_open, getppid(), 0));
  const pid_t keeper = fork();
  if (keeper == 0) {
    pollfd ended{test, POLLIN, 0};
    while (test >= 0 && poll(&ended, 1, -1) < 0 && errno == EINTR) {
    }
    _exit(0);
  }
  if (test >= 0) close(test);
  std::printf("keeper %d\n", static_cast<int>(keeper));
  std::fflush(stdout);
}

// A page whose script never ends: its load never finishes.
constexpr const char* kBusyPage =
    "<!doctype html><script>window.webkit.messageHandlers.tarnwick.postMessage('busy');"
    "for (;;) {}</script>";
constexpr const char* kQuietPage = "<!doctype html><p>Pretend editor</p>";

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: pretend_plugin_host HELPER start|close XID|embed XID|loading XID|loaded XID|"
                 "hidden XID|dialog XID\n");
    return 2;
  }
  const std::string mode = argv[2];
  EditorHelperClient client({argv[1], [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); },
                             5000});
  bool busy = false, loaded = false, hidden = false;
  client.SetMessageHandler([&](std::string_view) { busy = true; });
  client.SetLoadedHandler([&] { loaded = true; });
  client.SetVisibilityHandler([&](bool visible) { hidden = !visible; });
  auto serveUntil = [&](const bool& done) {
    while (!done) {
      if (!ServeFor(client, 20)) return false;
    }
    return true;
  };
  if (mode == "start") {
    if (!client.Start()) return 1;
    StartKeeper();
    Say("started");
  } else if (argc > 3 && mode == "close") {
    if (!client.Open(static_cast<tarn::platform::NativeWindow>(std::stoul(argv[3])))) return 1;
    StartKeeper();
    Say("started");
    char line[256];
    if (read(STDIN_FILENO, line, sizeof line) <= 0) return 0;
    Say("closing");
    client.Close();
  } else if (argc > 3 && (mode == "embed" || mode == "loading" || mode == "loaded" || mode == "hidden" ||
                          mode == "dialog")) {
    if (!client.Open(static_cast<tarn::platform::NativeWindow>(std::stoul(argv[3])))) return 1;
    StartKeeper();
    Say("started");
    while (client.Host().editorWindow == tarn::platform::kNoWindow) {
      if (!ServeFor(client, 20)) return 0;
    }
    Say("embedded");
    if (mode == "loading") {
      client.LoadPage(kBusyPage);
      if (!serveUntil(busy)) return 0;
      Say("loading");
    } else if (mode == "loaded" || mode == "hidden") {
      client.LoadPage(kQuietPage);
      if (!serveUntil(loaded)) return 0;
      Say("loaded");
      if (mode == "hidden") {
        if (!serveUntil(hidden)) return 0;
        Say("hidden");
      }
    } else if (mode == "dialog") {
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
