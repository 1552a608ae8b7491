// The Preferences dialog as a user sees it, under a private Xvfb: its
// picture is kept as a test artefact; each control changes the settings
// it stands for; MIDI port choices open the ports and are written at once;
// Cancel puts back the settings, the ports and the file of its opening.
#include "app/gtk/PreferencesDialog.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/AppHost.h"
#include "platform/fakes/FakeMidiPorts.h"
#include "platform/fakes/FakeMidiStack.h"
#include "platform/fakes/FakeUserFolders.h"
#include "platform/gtk/GtkSession.h"
#include "tests/app/gtk/PreferencesDriver.h"

namespace tarn::app::gtk {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

using test::Choose;
using test::FileText;
using test::Control;

// A click on the check box of a row of the MIDI input list.
void ClickInput(GtkWidget* dialog, int row) {
  GtkWidget* view = Control(dialog, "40031");
  ASSERT_NE(view, nullptr);
  GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(gtk_tree_view_get_column(GTK_TREE_VIEW(view), 0)));
  const std::string path = std::to_string(row);
  g_signal_emit_by_name(cells->data, "toggled", path.c_str());
  g_list_free(cells);
}

std::vector<bool> InputChecks(GtkWidget* dialog) {
  GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(Control(dialog, "40031")));
  std::vector<bool> checks;
  GtkTreeIter row;
  for (gboolean more = gtk_tree_model_get_iter_first(model, &row); more; more = gtk_tree_model_iter_next(model, &row)) {
    gboolean checked = FALSE;
    gtk_tree_model_get(model, &row, 0, &checked, -1);
    checks.push_back(checked != FALSE);
  }
  return checks;
}

// The texts beside the MIDI inputs (why one is not ticked).
std::vector<std::string> InputNotes(GtkWidget* dialog) {
  return test::ColumnTexts(gtk_tree_view_get_model(GTK_TREE_VIEW(Control(dialog, "40031"))), 2);
}

// Runs the dialog's main loop until the condition holds; false when it
// never did (tens of seconds: only a broken dialog waits that long).
template <typename Condition>
bool LoopUntil(Condition condition) {
  const gint64 until = g_get_monotonic_time() + 20 * G_USEC_PER_SEC;
  while (!condition()) {
    if (g_get_monotonic_time() > until) return false;
    while (gtk_events_pending()) gtk_main_iteration();
    g_usleep(10000);
  }
  return true;
}

// A host over fake MIDI ports in a folder of its own, with the MIDI input
// choice opened and saved as at a start with that setting.
struct DialogHost {
  explicit DialogHost(const std::string& inputs, std::set<std::string> busy = {})
      : root(fs::temp_directory_path() / ("tarnwick-prefs-" + std::to_string(::getpid()))),
        folders((fs::remove_all(root), root)) {
    std::string error;
    EXPECT_TRUE(platform::gtk::StartGtk(error)) << error;
    midi.inputs = {"Keys", "Pads", "virtual input"};
    midi.outputs = {"Synth Out", "Link Out"};
    options.userFolders = &folders;
    options.midiSystem = &midi;
    host = std::make_unique<AppHost>(options);
    host->Init();
    host->Settings().midiInDevices = inputs;
    host->Midi().Select(MidiDevices::Direction::kInput, inputs);
    host->SaveSettings();
    midi.busy = std::move(busy);
  }
  ~DialogHost() {
    host.reset();
    fs::remove_all(root);
  }

  // Another program (a patchbay) removes the connection of an open input
  // or the output; the idle's looks say so once the port has stayed a
  // while (a program that ends takes its port a moment after its
  // connection).
  void DisconnectedByAnotherProgram(const std::string& port) {
    midi.Disconnect(port);
    MidiDevices& devices = host->Midi();
    EXPECT_TRUE(LoopUntil([&] {
      host->OnIdle();
      const std::vector<std::string> inputs = devices.DisconnectedInputNames();
      return std::find(inputs.begin(), inputs.end(), port) != inputs.end() ||
             (devices.OpenOutputName() == port && devices.OutputDisconnected());
    })) << port << " was never said to be disconnected";
  }

  // Runs the dialog; act works its controls once it shows, then the
  // dialog ends with response. Port-in-use warnings are counted and closed.
  bool Run(const test::Step& act, int response) { return test::RunPreferences(*host, {act}, response, warnings); }

  fs::path root;
  platform::FakeUserFolders folders;
  platform::FakeMidiSystem midi;
  AppOptions options;
  std::unique_ptr<AppHost> host;
  int warnings = 0;
};

TEST(PreferencesDialog, ShowsItsControls) {
  DialogHost setup("Keys");
  const std::string picture = std::string(TARN_TEST_ARTEFACT_DIR) + "/preferences-dialog.png";
  fs::create_directories(TARN_TEST_ARTEFACT_DIR);
  fs::remove(picture);
  setup.Run([&](GtkWidget* dialog) {
    test::SavePicture(dialog, picture);
    EXPECT_EQ(InputChecks(dialog), (std::vector<bool>{true, false, false}));
    GtkWidget* buffer = Control(dialog, "40012");
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(gtk_tree_model_iter_n_children(gtk_combo_box_get_model(GTK_COMBO_BOX(buffer)), nullptr), 11);
    EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(buffer)), 6) << "512";
  }, GTK_RESPONSE_CANCEL);
  EXPECT_TRUE(fs::exists(picture));
}

TEST(PreferencesDialog, EachControlChangesItsSetting) {
  struct Case {
    const char* what;
    std::string inputsAtStart;
    std::set<std::string> busy;
    std::function<void(GtkWidget*)> act;
    std::function<void(HostSettings&)> expected;
    Strings openInputs;
    std::string openOutput;
    int warnings;
    bool writtenAtOnce;  // MIDI port choices are; the rest waits for OK
  };
  const Case cases[] = {
      {"buffer size 64", "Keys", {}, [](GtkWidget* d) { Choose(d, "40012", 1); },
       [](HostSettings& s) { s.bufferSize = 64; }, {"Keys"}, "", 0, false},
      {"buffer size 8192", "Keys", {}, [](GtkWidget* d) { Choose(d, "40012", 10); },
       [](HostSettings& s) { s.bufferSize = 8192; }, {"Keys"}, "", 0, false},
      {"input channel 16", "Keys", {}, [](GtkWidget* d) { Choose(d, "40020", 16); },
       [](HostSettings& s) { s.midiInChannel = 16; }, {"Keys"}, "", 0, false},
      {"output channel 3", "Keys", {}, [](GtkWidget* d) { Choose(d, "40021", 3); },
       [](HostSettings& s) { s.midiOutChannel = 3; }, {"Keys"}, "", 0, false},
      {"MIDI output", "Keys", {}, [](GtkWidget* d) { Choose(d, "40019", 1); },
       [](HostSettings& s) { s.midiOutDevice = "Synth Out"; }, {"Keys"}, "Synth Out", 0, false},
      {"MIDI output in use: back to off with a warning", "Keys", {"Synth Out"},
       [](GtkWidget* d) {
         Choose(d, "40019", 1);
         EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(Control(d, "40019"))), 0);
       },
       [](HostSettings&) {}, {"Keys"}, "", 1, true},
      {"a second input checked", "Keys", {}, [](GtkWidget* d) { ClickInput(d, 1); },
       [](HostSettings& s) { s.midiInDevices = "Keys\tPads"; }, {"Keys", "Pads"}, "", 0, true},
      {"the only input unchecked", "Keys", {}, [](GtkWidget* d) { ClickInput(d, 0); },
       [](HostSettings& s) { s.midiInDevices = "off"; }, {}, "", 0, true},
      {"an input in use: unchecked again with a warning", "Keys", {"Pads"},
       [](GtkWidget* d) {
         ClickInput(d, 1);
         EXPECT_EQ(InputChecks(d), (std::vector<bool>{true, false, false}));
       },
       [](HostSettings&) {}, {"Keys"}, "", 1, true},
      {"all inputs: every box but the virtual input's, then an explicit list", "all inputs (merged)", {},
       [](GtkWidget* d) {
         EXPECT_EQ(InputChecks(d), (std::vector<bool>{true, true, false}));
         ClickInput(d, 1);
       },
       [](HostSettings& s) { s.midiInDevices = "Keys"; }, {"Keys"}, "", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DialogHost setup(c.inputsAtStart, c.busy);
    HostSettings expected = setup.host->Settings();
    c.expected(expected);
    EXPECT_TRUE(setup.Run(c.act, GTK_RESPONSE_OK));
    EXPECT_EQ(setup.host->Settings(), expected);
    Strings open = setup.host->Midi().OpenInputNames();
    std::sort(open.begin(), open.end());
    EXPECT_EQ(open, c.openInputs);
    EXPECT_EQ(setup.host->Midi().OpenOutputName(), c.openOutput);
    EXPECT_EQ(setup.warnings, c.warnings);
    EXPECT_EQ(setup.host->File().Holds(expected), c.writtenAtOnce);
  }
}

// A keyboard whose connection another program (a patchbay) removed shows
// unticked with why, also when that happens while the dialog is open, and
// ticking it joins it again; the settings kept the choice meanwhile.
TEST(PreferencesDialog, AnInputAnotherProgramDisconnectedShowsSoAndTickingItJoinsItAgain) {
  const std::string picture = std::string(TARN_TEST_ARTEFACT_DIR) + "/preferences-input-disconnected.png";
  fs::create_directories(TARN_TEST_ARTEFACT_DIR);
  fs::remove(picture);
  for (const bool whileOpen : {false, true}) {
    SCOPED_TRACE(whileOpen ? "disconnected while the dialog is open" : "disconnected before it opened");
    DialogHost setup("Keys\tPads");
    setup.host->Midi().HearPortChanges();
    const auto disconnect = [&] { setup.DisconnectedByAnotherProgram("Keys"); };
    if (!whileOpen) disconnect();
    std::vector<test::Step> steps;
    if (whileOpen) steps.push_back([&](GtkWidget*) { disconnect(); });
    steps.push_back([&](GtkWidget* dialog) {
      EXPECT_TRUE(LoopUntil([&] { return !InputNotes(dialog)[0].empty(); })) << "the dialog never said so";
      EXPECT_EQ(InputChecks(dialog), (std::vector<bool>{false, true, false}));
      EXPECT_EQ(InputNotes(dialog), (Strings{"disconnected by another program; tick to connect again", "", ""}));
      EXPECT_EQ(setup.host->Settings().midiInDevices, "Keys\tPads");
      if (whileOpen) test::SavePicture(dialog, picture);
    });
    steps.push_back([&](GtkWidget* dialog) {
      ClickInput(dialog, 0);
      EXPECT_EQ(InputChecks(dialog), (std::vector<bool>{true, true, false}));
      EXPECT_EQ(InputNotes(dialog), (Strings{"", "", ""}));
    });
    EXPECT_TRUE(test::RunPreferences(*setup.host, steps, GTK_RESPONSE_OK, setup.warnings));
    EXPECT_EQ(setup.host->Midi().DisconnectedInputNames(), Strings{});
    EXPECT_EQ(setup.host->Midi().OpenInputNames(), (Strings{"Keys", "Pads"}));
    EXPECT_EQ(setup.host->Settings().midiInDevices, "Keys\tPads");
    EXPECT_EQ(setup.warnings, 0);
  }
  EXPECT_TRUE(fs::exists(picture));
}

TEST(PreferencesDialog, CancelPutsBackTheSettingsThePortsAndTheFile) {
  DialogHost setup("Keys");
  const HostSettings before = setup.host->Settings();
  const std::string fileBefore = FileText(setup.host->File().Path());
  bool changedMeanwhile = false;
  EXPECT_FALSE(setup.Run([&](GtkWidget* dialog) {
    ClickInput(dialog, 1);
    ClickInput(dialog, 0);
    Choose(dialog, "40019", 2);
    Choose(dialog, "40012", 0);
    Choose(dialog, "40020", 5);
    changedMeanwhile = setup.host->Midi().OpenInputNames() == Strings{"Pads"} &&
                       setup.host->Midi().OpenOutputName() == "Link Out" &&
                       FileText(setup.host->File().Path()) != fileBefore;
  }, GTK_RESPONSE_CANCEL));
  EXPECT_TRUE(changedMeanwhile) << "the port choices took effect and were written while the dialog was open";
  EXPECT_EQ(setup.host->Settings(), before);
  EXPECT_EQ(setup.host->Midi().OpenInputNames(), Strings{"Keys"});
  EXPECT_EQ(setup.host->Midi().OpenOutputName(), "");
  EXPECT_EQ(FileText(setup.host->File().Path()), fileBefore);
}

// The program's own ports, listed by the MIDI system beside the others, are
// never offered: not as inputs (its output would play into its own input),
// not as the output (nor its own inputs), whatever the settings hold.
TEST(PreferencesDialog, TheProgramsOwnPortsAreNotOffered) {
  DialogHost setup("all inputs (merged)");
  setup.midi.inputs.push_back("Tarnwick MIDI out:out");
  setup.midi.inputs.push_back("Tarnwick link out:out");
  setup.midi.outputs.push_back("Tarnwick MIDI in:in");
  EXPECT_TRUE(setup.Run([&](GtkWidget* dialog) {
    EXPECT_EQ(test::ColumnTexts(gtk_tree_view_get_model(GTK_TREE_VIEW(Control(dialog, "40031"))), 1),
              (Strings{"Keys", "Pads", "virtual input"}));
    EXPECT_EQ(test::Entries(dialog, "40019"), (Strings{"off", "Synth Out", "Link Out"}));
    ClickInput(dialog, 1);
    ClickInput(dialog, 1);
  }, GTK_RESPONSE_OK));
  EXPECT_EQ(setup.host->Settings().midiInDevices, "Keys\tPads");
  EXPECT_EQ(setup.host->Midi().OpenInputNames(), (Strings{"Keys", "Pads"}));
}

// A chosen input that plays nothing (another program removed its
// connection, or its port is not there) stays chosen while other inputs are
// ticked and unticked, until the musician unticks it; a disconnected one is
// joined again only when it is ticked itself.
TEST(PreferencesDialog, AChosenInputThatPlaysNothingStaysChosenUntilUnticked) {
  struct Case {
    const char* what;
    std::string inputs;
    bool disconnectKeys;
    int row;  // the row of the input that plays nothing
    Strings notes;
    std::vector<bool> checks;
    // After Pads is ticked, after the row is clicked, after it is clicked again.
    Strings settings;
    const char* picture;
  };
  const Case cases[] = {
      {"disconnected by another program", "Keys", true, 0,
       {"disconnected by another program; tick to connect again", "", ""}, {false, false, false},
       {"Keys\tPads", "Keys\tPads", "Pads"}, "preferences-input-disconnected-kept.png"},
      {"its port not there", "Drums\tKeys", false, 3, {"", "", "", "not there now; opens when it appears"},
       {true, false, false, true}, {"Keys\tPads\tDrums", "Keys\tPads", "Keys\tPads\tDrums"},
       "preferences-input-absent.png"},
  };
  fs::create_directories(TARN_TEST_ARTEFACT_DIR);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string picture = std::string(TARN_TEST_ARTEFACT_DIR) + "/" + c.picture;
    fs::remove(picture);
    DialogHost setup(c.inputs);
    setup.host->Midi().HearPortChanges();
    if (c.disconnectKeys) setup.DisconnectedByAnotherProgram("Keys");
    std::vector<test::Step> steps;
    steps.push_back([&](GtkWidget* dialog) {
      ASSERT_EQ(InputNotes(dialog).size(), c.notes.size());
      EXPECT_EQ(InputNotes(dialog), c.notes);
      EXPECT_EQ(InputChecks(dialog), c.checks);
      ClickInput(dialog, 1);
      EXPECT_EQ(setup.host->Settings().midiInDevices, c.settings[0]) << "another input ticked";
      EXPECT_EQ(InputNotes(dialog)[static_cast<std::size_t>(c.row)], c.notes[static_cast<std::size_t>(c.row)]);
      EXPECT_EQ(setup.host->Midi().DisconnectedInputNames(), c.disconnectKeys ? Strings{"Keys"} : Strings{});
      test::SavePicture(dialog, picture);
    });
    steps.push_back([&](GtkWidget* dialog) {
      ClickInput(dialog, c.row);
      EXPECT_EQ(setup.host->Settings().midiInDevices, c.settings[1]) << "the row clicked";
      EXPECT_EQ(setup.host->Midi().DisconnectedInputNames(), Strings{});
      ClickInput(dialog, c.row);
      EXPECT_EQ(setup.host->Settings().midiInDevices, c.settings[2]) << "the row clicked again";
    });
    EXPECT_TRUE(test::RunPreferences(*setup.host, steps, GTK_RESPONSE_OK, setup.warnings));
    EXPECT_EQ(setup.host->Settings().midiInDevices, c.settings[2]);
    EXPECT_EQ(SettingsFromIni(FileText(setup.host->File().Path())).midiInDevices, c.settings[2]);
    EXPECT_EQ(setup.warnings, 0);
    EXPECT_TRUE(fs::exists(picture));
  }
}

// The output shows why it plays nothing, as the inputs do: its name stays
// shown with the note under it (one whose connection another program
// removed, one whose port is not there), and choosing the disconnected one
// again in the list joins it.
TEST(PreferencesDialog, TheOutputShowsWhyItPlaysNothingAndChoosingItAgainJoinsIt) {
  struct Case {
    const char* what;
    std::string output;
    bool disconnect;
    Strings entries;
    int shown;
    std::string note;
    const char* picture;
  };
  const Case cases[] = {
      {"disconnected by another program", "Synth Out", true, {"off", "Synth Out", "Link Out"}, 1,
       "Synth Out: disconnected by another program; choose it again to connect", "preferences-output-disconnected.png"},
      {"its port not there", "Synth In", false, {"off", "Synth Out", "Link Out", "Synth In"}, 3,
       "Synth In: not there now; joined when it appears", "preferences-output-absent.png"},
  };
  fs::create_directories(TARN_TEST_ARTEFACT_DIR);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string picture = std::string(TARN_TEST_ARTEFACT_DIR) + "/" + c.picture;
    fs::remove(picture);
    DialogHost setup("Keys");
    setup.host->Settings().midiOutDevice = c.output;
    setup.host->Midi().Select(MidiDevices::Direction::kOutput, c.output);
    setup.host->SaveSettings();
    setup.host->Midi().HearPortChanges();
    if (c.disconnect) setup.DisconnectedByAnotherProgram(c.output);
    const auto note = [](GtkWidget* dialog) {
      GtkWidget* label = Control(dialog, "40019-note");
      return label == nullptr ? std::string("(none)") : std::string(gtk_label_get_text(GTK_LABEL(label)));
    };
    std::vector<test::Step> steps;
    steps.push_back([&](GtkWidget* dialog) {
      EXPECT_EQ(test::Entries(dialog, "40019"), c.entries);
      EXPECT_EQ(test::Chosen(dialog, "40019"), c.shown);
      EXPECT_EQ(note(dialog), c.note);
      test::SavePicture(dialog, picture);
      if (!c.disconnect) return;
      // A look at the list that chooses nothing joins nothing.
      test::DismissMenu(dialog, "40019", std::string(TARN_TEST_ARTEFACT_DIR) + "/preferences-output-disconnected-list.png");
      EXPECT_EQ(test::Chosen(dialog, "40019"), 1);
      EXPECT_EQ(note(dialog), c.note);
      EXPECT_TRUE(setup.host->Midi().OutputDisconnected());
      test::ChooseInMenu(dialog, "40019", 1);
    });
    steps.push_back([&](GtkWidget* dialog) {
      if (!c.disconnect) return;
      EXPECT_EQ(test::Chosen(dialog, "40019"), 1);
      EXPECT_EQ(note(dialog), "");
    });
    EXPECT_TRUE(test::RunPreferences(*setup.host, steps, GTK_RESPONSE_OK, setup.warnings));
    EXPECT_EQ(setup.host->Settings().midiOutDevice, c.output);
    EXPECT_EQ(SettingsFromIni(FileText(setup.host->File().Path())).midiOutDevice, c.output);
    EXPECT_FALSE(setup.host->Midi().OutputDisconnected());
    if (c.disconnect) {
      setup.midi.sent.clear();
      const uint8_t keyDown[] = {0x90, 60, 100};
      setup.host->Midi().Send(keyDown, 3);
      EXPECT_EQ(setup.midi.sent.size(), 1u) << "chosen again, the output is joined again";
    }
    EXPECT_EQ(setup.warnings, 0);
    EXPECT_TRUE(fs::exists(picture));
  }
}

}  // namespace
}  // namespace tarn::app::gtk
