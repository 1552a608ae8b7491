// The standalone program: one instance per user; the host with its devices
// and settings, then the main window with the editor until it is closed.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "app/AppHost.h"
#include "app/CommandLine.h"
#include "app/EndedInstanceClients.h"
#include "app/QuitDeadline.h"
#include "app/SingleInstance.h"
#include "app/gtk/MainWindow.h"
#include "app/gtk/PreferencesDialog.h"
#include "app/gtk/QuitSignals.h"
#include "core/base/Log.h"
#include "platform/CloseOnExec.h"
#include "platform/MidiPorts.h"
#include "platform/MidiStackMessages.h"
#include "platform/UserFolders.h"
#include "platform/gtk/GtkSession.h"

// The requests to end are blocked before anything else runs, so that every
// thread of the program inherits the mask; QuitSignals takes them.
__attribute__((section(".preinit_array"), used)) static auto* const kQuitSignalsBlocked =
    &tarn::app::gtk::BlockQuitSignalsAtLoad;

namespace {

// A request to end came while the program started: it ends here, in its
// order, without its window.
bool StartStopped(tarn::app::gtk::QuitSignals& signals) {
  if (!signals.EndAsked()) return false;
  signals.Ending();
  tarn::Log("Standalone: the start stops here, as asked");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tarn;
  const long long startedAtMs = platform::gtk::MainLoopNowMs();
  const app::CommandLine line = app::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
  const platform::LinuxUserFolders folders;
  app::SingleInstance instance(folders.AppDataFolder());
  // A screenshot is taken in this process, also while another instance
  // runs: it needs no devices and leaves that instance's files alone.
  const bool screenshot = !line.screenshotPath.empty();
  // Decided before anything is logged: the log opens at its first line and
  // sets the log before it aside, which is the running instance's own while
  // one runs. An instance that quits is waited for (kLongestWaitForAQuit).
  const app::SingleInstance::Start start = [&] {
    // Until it is the instance, a start holds nothing: a request ends it
    // at once, also while it waits.
    const app::gtk::QuitSignalsEndAtOnce nothingHeldYet;
    return screenshot ? app::SingleInstance::Start::kFirst : instance.Acquire(app::kLongestWaitForAQuit);
  }();
  // A screenshot beside a running instance adds its lines to that
  // instance's log rather than setting it aside, each saying whose it is.
  if (screenshot && instance.HeldByAnother()) {
    Logger::Instance().ShareTheRunningLog("screenshot " + std::to_string(::getpid()));
  }
  if (start == app::SingleInstance::Start::kAnotherRuns) {
    std::fprintf(stderr, "tarnwick: another instance runs; it was asked to come forward\n");
    return 0;
  }
  if (start == app::SingleInstance::Start::kStillQuitting) {
    std::fprintf(stderr, "tarnwick: the instance that was quitting has not ended; try again in a moment\n");
    return 1;
  }
  // Heard from here on: a request to end while the devices open stops the
  // start at its next step, which ends the program in its order (one made
  // since the wait above is taken now).
  app::gtk::QuitSignals quitSignals;
  std::string error;
  if (!platform::gtk::StartGtk(error)) {
    std::fprintf(stderr, "tarnwick: cannot open a window: %s\n", error.c_str());
    return 1;
  }
  try {
    // Before any client of this instance joins the JACK server, and before
    // anything is read that ending would write back: a request meanwhile
    // ends the program here.
    if (!line.noIo && !screenshot) {
      app::AwaitClientsOfAnEndedInstance([&quitSignals] { return quitSignals.EndAsked(); });
    }
    if (StartStopped(quitSignals)) return 0;
    app::AppOptions options;
    options.noIo = line.noIo;
    options.writeSettings = !screenshot;
    // Without devices the plug-in's hardware link stays off the ports too.
    if (line.noIo) options.midiSystem = &platform::NoMidi();
    options.userFolders = &folders;
    app::AppHost host(options);
    // The JACK clients of this program are all its own: the JACK library's
    // complaints go to its log from here on, not to the terminal.
    platform::KeepJackMessagesInLog();
    // Where the instrument's state is restored: from here on, ending writes
    // back no less than it read.
    host.Init();
    if (StartStopped(quitSignals)) return 0;
    host.StartAudio();
    if (StartStopped(quitSignals)) return 0;
    // The web view's processes, started with the window, get what they
    // are passed and nothing of this process's (descriptors it inherited,
    // JACK's sockets; JACK clients opened later are marked as they open).
    platform::MarkAllDescriptorsCloseOnExec();
    app::gtk::MainWindowOptions windowOptions;
    windowOptions.screenshotPath = line.screenshotPath;
    windowOptions.startedAtMs = startedAtMs;
    windowOptions.quitSignals = &quitSignals;
    windowOptions.runPreferences = [&host](GtkWindow* owner) { return app::gtk::RunPreferencesDialog(host, owner); };
    int code = 0;
    {
      app::gtk::MainWindow window(host, instance, windowOptions);
      code = window.Run();
    }
    return code;
  } catch (const std::exception& failure) {
    Log("Standalone: start-up failed: %s", failure.what());
    return 1;
  }
}
