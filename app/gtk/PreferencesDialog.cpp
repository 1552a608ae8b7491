/*
 * Builds and runs the modal Preferences dialog over an AppHost: the audio driver, devices,
 * channels, buffer size and rate, and the MIDI inputs, output and channels. Controls edit the
 * host's live settings directly. MIDI choices are applied and saved as they are made, while the
 * audio stream takes its settings only through Apply or OK. Cancel restores the copy put in
 * DialogSettings when the dialog opened. mFilling counts list updates made by the code, so
 * handlers ignore the change signals those raise. While the dialog lives, the host's device checks
 * are paused and a 250 ms timer refreshes the inputs' and output's connection marks.
 */
#include "app/gtk/PreferencesDialog.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/base/GuardedEntry.h"
#include "core/base/Log.h"
#include "midi/MidiPortIo.h"
#include "platform/gtk/RunningDialogs.h"

namespace tarn::app::gtk {

namespace {

// The buffer sizes offered, in frames and in rising order; PopulateDriverControls relies on that
// order to slot in a size the device chose.
const char* const kBufferSizes[] = {"32", "64", "96", "128", "192", "256", "512", "1024", "2048", "4096", "8192"};

// Shown by Warn when a MIDI port refused to open and it is not the hardware-link port.
constexpr const char* kPortInUseText =
    "The MIDI port could not be selected because it is already in use, perhaps by another application or by this "
    "program's hardware-link port.\n\n"
    "\xE3\x81\x93\xE3\x81\xAE MIDI \xE3\x83\x9D\xE3\x83\xBC\xE3\x83\x88\xE3\x81\xAF\xE6\x97\xA2\xE3\x81\xAB\xE4\xBD\xBF"
    "\xE7\x94\xA8\xE4\xB8\xAD\xE3\x81\xAE\xE3\x81\x9F\xE3\x82\x81\xE9\x81\xB8\xE6\x8A\x9E\xE3\x81\xA7\xE3\x81\x8D\xE3"
    "\x81\xBE\xE3\x81\x9B\xE3\x82\x93\xE3\x81\xA7\xE3\x81\x97\xE3\x81\x9F\xE3\x80\x82\xE4\xBB\x96\xE3\x81\xAE\xE3\x82"
    "\xA2\xE3\x83\x97\xE3\x83\xAA\xE3\x82\xB1\xE3\x83\xBC\xE3\x82\xB7\xE3\x83\xA7\xE3\x83\xB3\xE3\x80\x81\xE3\x81\xBE"
    "\xE3\x81\x9F\xE3\x81\xAF\xE3\x81\x93\xE3\x81\xAE\xE3\x83\x97\xE3\x83\xAD\xE3\x82\xB0\xE3\x83\xA9\xE3\x83\xA0\xE3"
    "\x81\xAE\xE3\x83\x8F\xE3\x83\xBC\xE3\x83\x89\xE3\x82\xA6\xE3\x82\xA7\xE3\x82\xA2\xE3\x83\xBB\xE3\x83\xAA\xE3\x83"
    "\xB3\xE3\x82\xAF\xE3\x81\x8C\xE4\xBD\xBF\xE3\x81\xA3\xE3\x81\xA6\xE3\x81\x84\xE3\x82\x8B\xE5\x8F\xAF\xE8\x83\xBD"
    "\xE6\x80\xA7\xE3\x81\x8C\xE3\x81\x82\xE3\x82\x8A\xE3\x81\xBE\xE3\x81\x99\xE3\x80\x82";

// Shown by Warn instead when the port that refused is the one GetLinkInPortName or
// GetLinkOutPortName returns.
constexpr const char* kLinkPortText =
    "This MIDI port is in use by this program's own hardware-link connection, chosen in the MIDI port menu next to "
    "the SYSEX label in the editor. Choosing no port in that menu releases it.\n\n"
    "\xE3\x81\x93\xE3\x81\xAE MIDI \xE3\x83\x9D\xE3\x83\xBC\xE3\x83\x88\xE3\x81\xAF\xE3\x81\x93\xE3\x81\xAE\xE3\x83"
    "\x97\xE3\x83\xAD\xE3\x82\xB0\xE3\x83\xA9\xE3\x83\xA0\xE8\x87\xAA\xE8\xBA\xAB\xE3\x81\xAE\xE3\x83\x8F\xE3\x83\xBC"
    "\xE3\x83\x89\xE3\x82\xA6\xE3\x82\xA7\xE3\x82\xA2\xE3\x83\xBB\xE3\x83\xAA\xE3\x83\xB3\xE3\x82\xAF\xE3\x81\x8C\xE4"
    "\xBD\xBF\xE7\x94\xA8\xE3\x81\x97\xE3\x81\xA6\xE3\x81\x84\xE3\x81\xBE\xE3\x81\x99\xE3\x80\x82\xE3\x82\xA8\xE3\x83"
    "\x87\xE3\x82\xA3\xE3\x82\xBF\xE3\x81\xAE SYSEX \xE3\x81\xAE\xE9\x9A\xA3\xE3\x81\xAE MIDI \xE3\x83\x9D\xE3\x83\xBC"
    "\xE3\x83\x88\xE3\x83\xA1\xE3\x83\x8B\xE3\x83\xA5\xE3\x83\xBC\xE3\x81\xA7\xE3\x83\x9D\xE3\x83\xBC\xE3\x83\x88\xE3"
    "\x82\x92\xE9\x81\xB8\xE3\x81\xB0\xE3\x81\xAA\xE3\x81\x84\xE3\x81\xA8\xE8\xA7\xA3\xE6\x94\xBE\xE3\x81\x95\xE3\x82"
    "\x8C\xE3\x81\xBE\xE3\x81\x99\xE3\x80\x82";

// Beside an input whose connection another program (a patchbay, a session
// manager) removed while its port stayed: still chosen, playing nothing.
constexpr const char* kDisconnectedNote = "disconnected by another program; tick to connect again";
// Beside a chosen input whose port is not there (unplugged, its program not
// running): still chosen, opened when it appears.
constexpr const char* kAbsentInputNote = "not there now; opens when it appears";
// Under the output list, after the output's name.
constexpr const char* kDisconnectedOutputNote = ": disconnected by another program; choose it again to connect";
constexpr const char* kAbsentOutputNote = ": not there now; joined when it appears";

// One dialog per run. The constructor builds and fills the controls and takes the snapshot, and
// Run loops over the responses. The destructor stops both timers, destroys the widget and resumes
// the device checks. mSettings refers to the host's settings, so each edit lands there at once.
class Dialog {
 public:
  Dialog(AppHost& host, GtkWindow* owner) : mHost(host), mSettings(host.Settings()) {
    // The device checks stay paused for the dialog's whole life; only the destructor resumes them.
    mHost.PauseDeviceChecks(true);
    // Apply carries its own response id, so Run's loop can tell it from OK and keep the dialog
    // open.
    mDialog = gtk_dialog_new_with_buttons("Preferences", owner, GTK_DIALOG_MODAL, "Apply", kApply, "OK",
                                          GTK_RESPONSE_OK, "Cancel", GTK_RESPONSE_CANCEL, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(mDialog), GTK_RESPONSE_OK);
    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(mDialog));
    gtk_box_pack_start(GTK_BOX(content), BuildAudio(), FALSE, FALSE, 6);
    gtk_box_pack_start(GTK_BOX(content), BuildMidi(), TRUE, TRUE, 6);

    // Opening: the driver, the devices, the MIDI lists; then the copy that
    // Cancel goes back to.
    Fill(mDriver, AudioDevices::DriverNames(), mSettings.driverType);
    PopulateDriverControls();
    // The ports are probed before the lists are filled, so the lists show the ports there now.
    mHost.Midi().Probe();
    PopulateMidiControls();
    // The snapshot is taken after filling because PopulateMidiControls may already have set a
    // missing output to off and saved it. Cancel comes back to that state.
    mHost.DialogSettings() = mSettings;
    // Another program may remove a connection (or a port come or go) while
    // the dialog is open: the lists follow.
    mFollowInputs = g_timeout_add(kFollowInputsMs, +[](gpointer self) -> gboolean {
      GuardedEntry("Preferences: the ports' connections", [&] {
        Of(self).ShowInputStates();
        Of(self).ShowOutputState();
      });
      return G_SOURCE_CONTINUE;
    }, this);
  }
  ~Dialog() {
    // Both sources carry this as their data, so they are removed first; mShowOutputAgain is 0 when
    // no idle call is pending.
    g_source_remove(mFollowInputs);
    if (mShowOutputAgain != 0) g_source_remove(mShowOutputAgain);
    gtk_widget_destroy(mDialog);
    mHost.PauseDeviceChecks(false);
  }

  bool Run() {
    gtk_widget_show_all(mDialog);
    // Each pass waits for one response: Apply loops back, and OK and every other response return.
    for (;;) {
      const int response = platform::gtk::RunDialog(GTK_DIALOG(mDialog), GTK_RESPONSE_CANCEL);
      if (response == kApply) {
        mHost.ApplyAudioSettings();
        // The devices as listed now, and what Apply chose in place of a
        // device or rate that was not there.
        PopulateDriverControls();
        continue;
      }
      if (response == GTK_RESPONSE_OK) {
        // What Apply does, unless the stream already plays these settings.
        if (!(mHost.ActiveSettings() == mSettings) || !mHost.Audio().Running()) mHost.ApplyAudioSettings();
        return true;
      }
      // Cancel, Esc or the close box: the settings, the ports and the file
      // of the opening come back.
      gtk_widget_hide(mDialog);
      mHost.RestoreDialogSettings();
      return false;
    }
  }

 private:
  static constexpr int kApply = 40024;
  // The follow timer's period: a connection removed elsewhere is marked within a quarter of a
  // second.
  static constexpr guint kFollowInputsMs = 250;
  // The MIDI input list's columns. kCut: chosen, but another program
  // removed its connection (shown neither ticked nor unticked).
  enum InputColumn { kChecked, kName, kNote, kCut };

  // Puts the label in the given row and the widget in the row below it, in the same column, so
  // each labelled control takes two grid rows. It returns the widget so the caller can store it.
  static GtkWidget* Labelled(GtkGrid* grid, const char* label, int column, int row, GtkWidget* widget) {
    GtkWidget* text = gtk_label_new(label);
    gtk_widget_set_halign(text, GTK_ALIGN_START);
    gtk_grid_attach(grid, text, column, row, 1, 1);
    gtk_grid_attach(grid, widget, column, row + 1, 1, 1);
    return widget;
  }

  // Every control is named by its number, for tests and accessibility
  // tools to find it. What a change throws stops here: it cannot cross
  // GTK's frames.
  template <void (*Changed)(GtkComboBox*, gpointer)>
  GtkWidget* Combo(const char* id) {
    GtkWidget* combo = gtk_combo_box_text_new();
    gtk_widget_set_name(combo, id);
    // Changed is a template argument, so the lambda needs no capture and still converts to a
    // function pointer; the dialog arrives as the signal's data.
    g_signal_connect(combo, "changed", G_CALLBACK(+[](GtkComboBox* box, gpointer self) {
                       GuardedEntry("Preferences: a choice", [&] { Changed(box, self); });
                     }), this);
    return combo;
  }

  // Rows 0 to 5 hold driver and buffer, input device, and output device and rate, two rows each.
  // Row 6 holds the input channel pair, and row 7 the output pair with the Config button.
  GtkWidget* BuildAudio() {
    GtkWidget* frame = gtk_frame_new("Audio Device Settings");
    GtkGrid* grid = GTK_GRID(gtk_grid_new());
    gtk_grid_set_row_spacing(grid, 2);
    gtk_grid_set_column_spacing(grid, 12);
    gtk_container_set_border_width(GTK_CONTAINER(grid), 8);
    mDriver = Labelled(grid, "Driver Type", 0, 0, Combo<&OnDriver>("40009"));
    mBuffer = Labelled(grid, "Buffer Size", 1, 0, Combo<&OnBuffer>("40012"));
    mInput = Labelled(grid, "Input Device", 0, 2, Combo<&OnInputDevice>("40010"));
    mOutput = Labelled(grid, "Output Device", 0, 4, Combo<&OnOutputDevice>("40011"));
    mRate = Labelled(grid, "Sampling Rate", 1, 4, Combo<&OnRate>("40013"));
    GtkWidget* inputs = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    GtkWidget* outputs = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    GtkGrid* inGrid = GTK_GRID(gtk_grid_new());
    GtkGrid* outGrid = GTK_GRID(gtk_grid_new());
    gtk_grid_set_column_spacing(inGrid, 8);
    gtk_grid_set_column_spacing(outGrid, 8);
    mInLeft = Labelled(inGrid, "Input 1 (L)", 0, 0, Combo<&OnInLeft>("40014"));
    mInRight = Labelled(inGrid, "Input 2 (R)", 1, 0, Combo<&OnInRight>("40015"));
    mOutLeft = Labelled(outGrid, "Output 1 (L)", 0, 0, Combo<&OnOutLeft>("40017"));
    mOutRight = Labelled(outGrid, "Output 2 (R)", 1, 0, Combo<&OnOutRight>("40016"));
    gtk_box_pack_start(GTK_BOX(inputs), GTK_WIDGET(inGrid), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(outputs), GTK_WIDGET(outGrid), FALSE, FALSE, 0);
    gtk_grid_attach(grid, inputs, 0, 6, 1, 1);
    gtk_grid_attach(grid, outputs, 0, 7, 1, 1);
    mConfig = gtk_button_new_with_label("Config...");
    gtk_widget_set_name(mConfig, "40022");
    gtk_grid_attach(grid, mConfig, 1, 7, 1, 1);
    gtk_container_add(GTK_CONTAINER(frame), GTK_WIDGET(grid));
    return frame;
  }

  GtkWidget* BuildMidi() {
    GtkWidget* frame = gtk_frame_new("MIDI Device Settings");
    GtkGrid* grid = GTK_GRID(gtk_grid_new());
    gtk_grid_set_row_spacing(grid, 2);
    gtk_grid_set_column_spacing(grid, 12);
    gtk_container_set_border_width(GTK_CONTAINER(grid), 8);
    // The four columns follow InputColumn's order, so each enum value is the column index used by
    // every get and set below.
    mInputList = gtk_list_store_new(4, G_TYPE_BOOLEAN, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_BOOLEAN);
    GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(mInputList));
    gtk_widget_set_name(view, "40031");
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(view), FALSE);
    GtkCellRenderer* toggle = gtk_cell_renderer_toggle_new();
    g_signal_connect(toggle, "toggled", G_CALLBACK(+[](GtkCellRendererToggle* cell, gchar* path, gpointer self) {
                       GuardedEntry("Preferences: an input", [&] { OnInputToggled(cell, path, self); });
                     }), this);
    gtk_tree_view_append_column(GTK_TREE_VIEW(view), gtk_tree_view_column_new_with_attributes(
                                                         "", toggle, "active", kChecked, "inconsistent", kCut, nullptr));
    gtk_tree_view_append_column(GTK_TREE_VIEW(view), gtk_tree_view_column_new_with_attributes(
                                                         "", gtk_cell_renderer_text_new(), "text", kName, nullptr));
    GtkCellRenderer* note = gtk_cell_renderer_text_new();
    // Wrapped: the list stays as wide as the dialog.
    g_object_set(note, "style", PANGO_STYLE_ITALIC, "wrap-mode", PANGO_WRAP_WORD, "wrap-width", 220, nullptr);
    gtk_tree_view_append_column(GTK_TREE_VIEW(view),
                                gtk_tree_view_column_new_with_attributes("", note, "text", kNote, nullptr));
    GtkWidget* scroller = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scroller), GTK_SHADOW_IN);
    gtk_widget_set_size_request(scroller, 380, 130);
    gtk_container_add(GTK_CONTAINER(scroller), view);
    GtkWidget* label = gtk_label_new("Input Devices");
    gtk_widget_set_halign(label, GTK_ALIGN_START);
    gtk_grid_attach(grid, label, 0, 0, 2, 1);
    gtk_grid_attach(grid, scroller, 0, 1, 2, 1);
    mInChannel = Labelled(grid, "Input Channel", 0, 2, Combo<&OnInChannel>("40020"));
    mMidiOut = Labelled(grid, "Output Device", 0, 4, Combo<&OnMidiOut>("40019"));
    // Watches the output list open and close, because picking the entry already active emits no
    // change signal.
    g_signal_connect(mMidiOut, "notify::popup-shown", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer self) {
                       GuardedEntry("Preferences: the output list", [&] { Of(self).OutputListShown(); });
                     }), this);
    mOutChannel = Labelled(grid, "Output Channel", 1, 4, Combo<&OnOutChannel>("40021"));
    mOutNote = gtk_label_new("");
    gtk_widget_set_name(mOutNote, "40019-note");
    gtk_widget_set_halign(mOutNote, GTK_ALIGN_START);
    gtk_label_set_xalign(GTK_LABEL(mOutNote), 0);
    gtk_label_set_line_wrap(GTK_LABEL(mOutNote), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(mOutNote), 48);
    gtk_grid_attach(grid, mOutNote, 0, 6, 2, 1);
    gtk_container_add(GTK_CONTAINER(frame), GTK_WIDGET(grid));
    return frame;
  }

  // Fills a list without reporting changes; selects position (none when
  // outside the list).
  void Fill(GtkWidget* combo, const std::vector<std::string>& texts, int position) {
    // A counter rather than a flag, so a fill nested inside another still keeps every handler
    // quiet until the outermost one ends.
    ++mFilling;
    gtk_combo_box_text_remove_all(GTK_COMBO_BOX_TEXT(combo));
    for (const std::string& text : texts) gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), text.c_str());
    // Any position outside the list, including -1 or any position in an empty list, selects
    // nothing.
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), position >= 0 && position < static_cast<int>(texts.size()) ? position : -1);
    --mFilling;
  }
  void Select(GtkWidget* combo, int position) {
    ++mFilling;
    gtk_combo_box_set_active(GTK_COMBO_BOX(combo), position);
    --mFilling;
  }
  // Gives the first match's position, or -1 when the text is not there.
  static int IndexOf(const std::vector<std::string>& texts, const std::string& text) {
    const auto it = std::find(texts.begin(), texts.end(), text);
    return it == texts.end() ? -1 : static_cast<int>(it - texts.begin());
  }
  static std::string Text(GtkComboBox* combo) {
    gchar* text = gtk_combo_box_text_get_active_text(GTK_COMBO_BOX_TEXT(combo));
    // An empty string when no entry is active; the returned copy belongs to the caller and is
    // freed here.
    std::string value = text != nullptr ? text : "";
    g_free(text);
    return value;
  }

  void PopulateDriverControls() {
    PopulateAudioControls();
    // What runs, where the device chose another size than asked for (a JACK
    // server runs its own period); else what the settings ask for.
    const bool running = mHost.Audio().Running() && mHost.ActiveSettings().driverType == mSettings.driverType;
    const int shown = running ? static_cast<int>(mHost.Audio().GrantedBufferFrames()) : mSettings.bufferSize;
    std::vector<std::string> sizes(std::begin(kBufferSizes), std::end(kBufferSizes));
    // A granted 1000 frames is not listed, so it goes in before 1024, the first larger entry, and
    // is selected. A size above 8192 goes at the end, since find_if then returns end.
    if (IndexOf(sizes, std::to_string(shown)) < 0 && shown > 0) {
      const auto larger = std::find_if(sizes.begin(), sizes.end(), [&](const std::string& s) { return std::stoi(s) > shown; });
      sizes.insert(larger, std::to_string(shown));
    }
    // With no size to show (0 or less), nothing is selected and bufferSize keeps its value.
    Fill(mBuffer, sizes, IndexOf(sizes, std::to_string(shown)));
  }

  void PopulateAudioControls() {
    const AudioDeviceList& list = mHost.Audio().Devices();
    gtk_widget_set_sensitive(mInput, TRUE);
    gtk_widget_set_sensitive(mConfig, AudioDevices::HasControlPanel(mSettings.driverType));
    std::vector<std::string> inputs, outputs;
    for (unsigned id : list.InputIds()) inputs.push_back(list.DisplayName(id));
    for (unsigned id : list.OutputIds()) outputs.push_back(list.DisplayName(id));
    // A device name not in the list shows the first entry, while the setting keeps its old name
    // until a device is picked.
    const int in = std::max(0, IndexOf(inputs, mSettings.audioInDevice));
    const int out = std::max(0, IndexOf(outputs, mSettings.audioOutDevice));
    Fill(mInput, inputs, in);
    Fill(mOutput, outputs, out);
    // The positions index InputIds and OutputIds directly, because the name lists were built from
    // them in the same order.
    const AudioDeviceInfo* inDevice = inputs.empty() ? nullptr : list.Find(list.InputIds()[static_cast<std::size_t>(in)]);
    const AudioDeviceInfo* outDevice = outputs.empty() ? nullptr : list.Find(list.OutputIds()[static_cast<std::size_t>(out)]);
    // With no device, the channel lists keep what they showed before.
    if (inDevice != nullptr) Channels(mInLeft, mInRight, inDevice->inputs, mSettings.audioInLeft, mSettings.audioInRight);
    if (outDevice != nullptr) {
      Channels(mOutLeft, mOutRight, outDevice->outputs, mSettings.audioOutLeft, mSettings.audioOutRight);
    }
    // The rates both devices offer (this instrument has no input, so the
    // output's alone when there is no input device).
    mRates.clear();
    if (outDevice != nullptr) {
      for (unsigned rate : outDevice->sampleRates) {
        if (inDevice == nullptr || std::count(inDevice->sampleRates.begin(), inDevice->sampleRates.end(), rate) > 0) {
          mRates.push_back(static_cast<int>(rate));
        }
      }
    }
    std::vector<std::string> texts;
    for (int rate : mRates) texts.push_back(std::to_string(rate));
    // A saved rate the devices do not offer selects nothing and leaves sampleRate unchanged.
    Fill(mRate, texts, IndexOf(texts, std::to_string(mSettings.sampleRate)));
  }

  // The left list offers 1 to count - 1, so the right channel, always left + 1, exists; the right
  // list offers 1 to count, and at least 1. With 2 channels that is left {1} and right {1, 2};
  // with 1 or 0 it is left empty and right {1}.
  void Channels(GtkWidget* left, GtkWidget* right, unsigned count, int leftValue, int rightValue) {
    std::vector<std::string> lefts, rights;
    for (unsigned i = 1; i < count; ++i) lefts.push_back(std::to_string(i));
    for (unsigned i = 1; i <= std::max(count, 1u); ++i) rights.push_back(std::to_string(i));
    // The settings hold 1-based channels and the lists 0-based positions.
    Fill(left, lefts, leftValue - 1);
    Fill(right, rights, rightValue - 1);
  }

  void PopulateMidiControls() {
    MidiDevices& midi = mHost.Midi();
    // Without MIDI objects the MIDI lists stay empty.
    if (!midi.HasObjects()) return;
    ++mFilling;
    gtk_list_store_clear(mInputList);
    const std::vector<std::string> chosen = SplitPortNames(mSettings.midiInDevices);
    // With every input chosen, every row but the virtual input is ticked.
    const bool all = mSettings.midiInDevices == kAllMidiInputs;
    // The ports there, then the chosen ones that are not (they stay chosen
    // until unticked).
    std::vector<std::string> rows;
    for (const std::string& name : midi.InputNames()) {
      // Off and All are settings values, not ports, so they get no rows.
      if (name != kMidiOff && name != kAllMidiInputs) rows.push_back(name);
    }
    for (const std::string& name : midi.ChosenInputNames()) {
      if (IndexOf(rows, name) < 0) rows.push_back(name);
    }
    for (const std::string& name : rows) {
      const bool checked = all ? name != kVirtualInput : IndexOf(chosen, name) >= 0;
      GtkTreeIter row;
      gtk_list_store_append(mInputList, &row);
      gtk_list_store_set(mInputList, &row, kChecked, checked ? TRUE : FALSE, kName, name.c_str(), kNote, "", kCut,
                         FALSE, -1);
    }
    // Lowered before ShowInputStates, which raises the counter itself.
    --mFilling;
    ShowInputStates();
    // A chosen output that waits for its port is still the choice.
    std::vector<std::string> outputs = midi.OutputNames();
    const std::string& waiting = midi.WaitingOutputName();
    // The waiting output is added to the list's end so it can be shown as the choice.
    if (!waiting.empty() && IndexOf(outputs, waiting) < 0) outputs.push_back(waiting);
    mOutputs = outputs;
    const int out = IndexOf(outputs, mSettings.midiOutDevice);
    // An output not in the list shows the first entry, and the setting becomes off and is saved
    // before the snapshot is taken.
    Fill(mMidiOut, outputs, out < 0 ? 0 : out);
    if (out < 0) {
      mSettings.midiOutDevice = kMidiOff;
      mHost.SaveSettings();
    }
    // Starting from plain lets the next call write the note and selection for a disconnected or
    // absent output; a plain one keeps the selection Fill made.
    mShownOutputState = OutputState::kPlain;
    ShowOutputState();
    std::vector<std::string> channels = {"all"};
    for (int i = 1; i <= 16; ++i) channels.push_back(std::to_string(i));
    // Position 0 is "all" and positions 1 to 16 are the channels, so the setting is the list
    // position itself.
    Fill(mInChannel, channels, mSettings.midiInChannel);
    Fill(mOutChannel, channels, mSettings.midiOutChannel);
  }

  // Marks each chosen input that plays nothing, with why: one whose
  // connection another program removed (neither ticked nor unticked; a
  // tick joins it again), one whose port is not there (ticked: it opens
  // when it appears). Those joined again since lose their mark.
  void ShowInputStates() {
    MidiDevices& midi = mHost.Midi();
    const std::vector<std::string> disconnected = midi.DisconnectedInputNames();
    const std::vector<std::string> open = midi.OpenInputNames();
    ++mFilling;
    GtkTreeIter row;
    for (gboolean more = gtk_tree_model_get_iter_first(GTK_TREE_MODEL(mInputList), &row); more;
         more = gtk_tree_model_iter_next(GTK_TREE_MODEL(mInputList), &row)) {
      gchar* name = nullptr;
      gchar* note = nullptr;
      gboolean checked = FALSE;
      gboolean cut = FALSE;
      gtk_tree_model_get(GTK_TREE_MODEL(mInputList), &row, kName, &name, kNote, &note, kChecked, &checked, kCut, &cut,
                         -1);
      gboolean nowChecked = checked;
      gboolean nowCut = FALSE;
      const char* nowNote = "";
      // A disconnection outranks the other checks: the row is unticked and marked cut, whatever it
      // showed.
      if (IndexOf(disconnected, name) >= 0) {
        nowChecked = FALSE;
        nowCut = TRUE;
        nowNote = kDisconnectedNote;
      } else if (cut) {
        nowChecked = IndexOf(open, name) >= 0 ? TRUE : FALSE;
      } else if (checked && IndexOf(open, name) < 0 && IndexOf(midi.InputNames(), name) < 0) {
        nowNote = kAbsentInputNote;
      }
      // A row is rewritten only when something changed, so the timer's refresh leaves unchanged
      // rows alone.
      if (nowChecked != checked || nowCut != cut || std::string(note != nullptr ? note : "") != nowNote) {
        gtk_list_store_set(mInputList, &row, kChecked, nowChecked, kCut, nowCut, kNote, nowNote, -1);
      }
      g_free(name);
      g_free(note);
    }
    --mFilling;
  }

  // The output's name and note as its state changes.
  void ShowOutputState() {
    MidiDevices& midi = mHost.Midi();
    if (!midi.HasObjects()) return;
    // Disconnected outranks waiting: an output both cut and waiting shows as disconnected.
    const OutputState state = midi.OutputDisconnected()          ? OutputState::kDisconnected
                              : !midi.WaitingOutputName().empty() ? OutputState::kAbsent
                                                                  : OutputState::kPlain;
    // Only a change of state rewrites the note and selection, so the timer does not keep selecting
    // over what the user is doing.
    if (state == mShownOutputState) return;
    mShownOutputState = state;
    const std::string name = state == OutputState::kAbsent         ? midi.WaitingOutputName()
                             : state == OutputState::kDisconnected ? midi.OpenOutputName()
                                                                   : mSettings.midiOutDevice;
    std::string note;
    if (state != OutputState::kPlain) {
      note = name + (state == OutputState::kDisconnected ? kDisconnectedOutputNote : kAbsentOutputNote);
    }
    // Escaped so that a port name holding < or & shows as text; for plain the note is empty and
    // the label is cleared.
    gchar* markup = g_markup_printf_escaped("<i>%s</i>", note.c_str());
    gtk_label_set_markup(GTK_LABEL(mOutNote), markup);
    g_free(markup);
    const int position = IndexOf(mOutputs, name);
    // A name not in the list shows the first entry.
    Select(mMidiOut, position < 0 ? 0 : position);
  }

  // A disconnected output stays shown by its name; choosing it again in the
  // open list must still be a choice (a list tells only of a change). So
  // while its list is open nothing is chosen, and a list closed without a
  // choice shows the name again, once the click that closed it has chosen.
  void OutputListShown() {
    if (mShownOutputState != OutputState::kDisconnected) return;
    gboolean shown = FALSE;
    g_object_get(mMidiOut, "popup-shown", &shown, nullptr);
    if (shown) {
      // With nothing selected while the list is open, clicking the same name again is a change, so
      // OnMidiOut runs.
      Select(mMidiOut, -1);
      return;
    }
    if (mShowOutputAgain != 0) return;
    // Deferred to idle so that the click that closed the list is handled first; mShowOutputAgain
    // keeps at most one call pending.
    mShowOutputAgain = g_idle_add(+[](gpointer self) -> gboolean {
      Dialog& d = Of(self);
      d.mShowOutputAgain = 0;
      GuardedEntry("Preferences: the output list", [&] {
        // If the closing click chose nothing, the open output's name comes back, or the first
        // entry when that name is not listed.
        if (d.mShownOutputState == OutputState::kDisconnected && Active(GTK_COMBO_BOX(d.mMidiOut)) < 0) {
          d.Select(d.mMidiOut, std::max(0, IndexOf(d.mOutputs, d.mHost.Midi().OpenOutputName())));
        }
      });
      return G_SOURCE_REMOVE;
    }, this);
  }

  void Warn(bool linkPort) {
    GtkWidget* box = gtk_message_dialog_new(GTK_WINDOW(mDialog), GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_OK,
                                            "%s", linkPort ? kLinkPortText : kPortInUseText);
    gtk_window_set_title(GTK_WINDOW(box), "Tarnwick");
    platform::gtk::RunDialog(GTK_DIALOG(box), GTK_RESPONSE_DELETE_EVENT);
    gtk_widget_destroy(box);
  }

  // Gathers the ticks from the rows and applies them through SelectInputs. It then unticks the
  // rows that refused, warns once, and saves the chosen set.
  void InputsChanged() {
    std::vector<std::string> wanted;
    // Chosen still, though another program removed their connections: kept
    // as they are until unticked or ticked again.
    std::vector<std::string> stillCut;
    GtkTreeIter row;
    for (gboolean more = gtk_tree_model_get_iter_first(GTK_TREE_MODEL(mInputList), &row); more;
         more = gtk_tree_model_iter_next(GTK_TREE_MODEL(mInputList), &row)) {
      gboolean checked = FALSE;
      gboolean cut = FALSE;
      gchar* name = nullptr;
      gtk_tree_model_get(GTK_TREE_MODEL(mInputList), &row, kChecked, &checked, kCut, &cut, kName, &name, -1);
      // Cut rows count as wanted although shown unticked, so a disconnection elsewhere does not
      // drop the choice.
      if (checked || cut) wanted.emplace_back(name);
      if (cut) stillCut.emplace_back(name);
      g_free(name);
    }
    std::vector<std::string> opened;
    MidiDevices& midi = mHost.Midi();
    midi.SelectInputs(wanted, opened, stillCut);
    // Open, or waiting for their ports: all but those that refused.
    const std::vector<std::string> chosen = midi.ChosenInputNames();
    // The check compares counts only: fewer chosen than wanted means at least one port refused.
    if (chosen.size() < wanted.size()) {
      const std::string linkIn = GetLinkInPortName();
      bool linkPort = false;
      ++mFilling;
      for (gboolean more = gtk_tree_model_get_iter_first(GTK_TREE_MODEL(mInputList), &row); more;
           more = gtk_tree_model_iter_next(GTK_TREE_MODEL(mInputList), &row)) {
        gboolean checked = FALSE;
        gchar* name = nullptr;
        gtk_tree_model_get(GTK_TREE_MODEL(mInputList), &row, kChecked, &checked, kName, &name, -1);
        if (checked && IndexOf(chosen, name) < 0) {
          gtk_list_store_set(mInputList, &row, kChecked, FALSE, -1);
          // The warning names the link port when any refused row is the link input.
          if (!linkIn.empty() && linkIn == name) linkPort = true;
        }
        g_free(name);
      }
      --mFilling;
      // One warning covers every refused row.
      Warn(linkPort);
    }
    // Saved now rather than on OK; the snapshot lets Cancel take this back.
    mSettings.midiInDevices = JoinPortNames(chosen);
    mHost.SaveSettings();
    // An input ticked again is joined again; one unticked is no longer chosen.
    ShowInputStates();
  }

  // --- Control handlers -------------------------------------------------
  static Dialog& Of(gpointer self) { return *static_cast<Dialog*>(self); }
  static int Active(GtkComboBox* combo) { return gtk_combo_box_get_active(combo); }

  static void OnDriver(GtkComboBox* combo, gpointer self) {
    Dialog& d = Of(self);
    // Re-choosing the driver already set does nothing, so the device choices survive.
    if (d.mFilling > 0 || Active(combo) < 0 || Active(combo) == d.mSettings.driverType) return;
    d.mSettings.driverType = Active(combo);
    // The driver opens straight away so its device list can be read below. The first input and
    // output devices, and outputs 1 and 2, become the choice.
    d.mHost.OpenAudioDriver();
    const AudioDeviceList& list = d.mHost.Audio().Devices();
    if (!list.InputIds().empty()) d.mSettings.audioInDevice = list.DisplayName(list.InputIds().front());
    if (!list.OutputIds().empty()) d.mSettings.audioOutDevice = list.DisplayName(list.OutputIds().front());
    d.mSettings.audioOutLeft = 1;
    d.mSettings.audioOutRight = 2;
    d.PopulateDriverControls();
  }
  static void OnInputDevice(GtkComboBox* combo, gpointer self) {
    Dialog& d = Of(self);
    if (d.mFilling > 0 || Active(combo) < 0) return;
    d.mSettings.audioInDevice = Text(combo);
    d.mSettings.audioInLeft = 1;
    d.mSettings.audioInRight = 2;
    d.PopulateAudioControls();
  }
  static void OnOutputDevice(GtkComboBox* combo, gpointer self) {
    Dialog& d = Of(self);
    if (d.mFilling > 0 || Active(combo) < 0) return;
    d.mSettings.audioOutDevice = Text(combo);
    d.mSettings.audioOutLeft = 1;
    d.mSettings.audioOutRight = 2;
    d.PopulateAudioControls();
  }
  static void OnBuffer(GtkComboBox* combo, gpointer self) {
    Dialog& d = Of(self);
    // The entry's text is a number from kBufferSizes or the inserted granted size, so stoi reads
    // it.
    if (d.mFilling == 0 && Active(combo) >= 0) d.mSettings.bufferSize = std::stoi(Text(combo));
  }
  static void OnRate(GtkComboBox* combo, gpointer self) {
    Dialog& d = Of(self);
    // mRates holds the entries in list order, so the list position indexes it.
    if (d.mFilling == 0 && Active(combo) >= 0) d.mSettings.sampleRate = d.mRates[static_cast<std::size_t>(Active(combo))];
  }
  // The left channel sets the pair; a choice in the right list is undone.
  static void Pair(Dialog& d, GtkComboBox* left, GtkWidget* right, int& leftValue, int& rightValue) {
    if (d.mFilling > 0 || Active(left) < 0) return;
    leftValue = Active(left) + 1;
    rightValue = Active(left) + 2;
    // Left position 2 (channel 3) sets left 3 and right 4, and selects right position 3, which
    // shows channel 4.
    d.Select(right, Active(left) + 1);
  }
  static void OnInLeft(GtkComboBox* c, gpointer self) {
    Pair(Of(self), c, Of(self).mInRight, Of(self).mSettings.audioInLeft, Of(self).mSettings.audioInRight);
  }
  static void OnOutLeft(GtkComboBox* c, gpointer self) {
    Pair(Of(self), c, Of(self).mOutRight, Of(self).mSettings.audioOutLeft, Of(self).mSettings.audioOutRight);
  }
  static void OnInRight(GtkComboBox* c, gpointer self) {
    // A choice in the right list is put back to the paired channel; Select raises mFilling, so
    // this handler does not run again.
    if (Of(self).mFilling == 0) Of(self).Select(GTK_WIDGET(c), Of(self).mSettings.audioInRight - 1);
  }
  static void OnOutRight(GtkComboBox* c, gpointer self) {
    if (Of(self).mFilling == 0) Of(self).Select(GTK_WIDGET(c), Of(self).mSettings.audioOutRight - 1);
  }
  static void OnMidiOut(GtkComboBox* combo, gpointer self) {
    Dialog& d = Of(self);
    if (d.mFilling > 0 || Active(combo) < 0) return;
    const std::string name = Text(combo);
    d.mSettings.midiOutDevice = name;
    // If the port refuses and the entry is not the first one, the list goes back to its first
    // entry, the setting becomes off, and a warning says why.
    if (!d.mHost.Midi().Select(MidiDevices::Direction::kOutput, name) && Active(combo) > 0) {
      d.Select(d.mMidiOut, 0);
      d.mSettings.midiOutDevice = kMidiOff;
      const std::string linkOut = GetLinkOutPortName();
      d.Warn(!linkOut.empty() && linkOut == name);
    }
    // Brings the note and selection up to date with the new output's state.
    d.ShowOutputState();
  }
  static void OnInChannel(GtkComboBox* combo, gpointer self) {
    // Position 0 ("all") stores 0, and positions 1 to 16 store the channel.
    if (Of(self).mFilling == 0 && Active(combo) >= 0) Of(self).mSettings.midiInChannel = Active(combo);
  }
  static void OnOutChannel(GtkComboBox* combo, gpointer self) {
    if (Of(self).mFilling == 0 && Active(combo) >= 0) Of(self).mSettings.midiOutChannel = Active(combo);
  }
  static void OnInputToggled(GtkCellRendererToggle*, gchar* path, gpointer self) {
    Dialog& d = Of(self);
    if (d.mFilling > 0) return;
    GtkTreeIter row;
    // A path that names no row is ignored.
    if (!gtk_tree_model_get_iter_from_string(GTK_TREE_MODEL(d.mInputList), &row, path)) return;
    gboolean checked = FALSE;
    gtk_tree_model_get(GTK_TREE_MODEL(d.mInputList), &row, kChecked, &checked, -1);
    // One another program disconnected is ticked: chosen again.
    gtk_list_store_set(d.mInputList, &row, kChecked, !checked, kCut, FALSE, -1);
    d.InputsChanged();
  }

  AppHost& mHost;
  HostSettings& mSettings;
  GtkWidget* mDialog = nullptr;
  GtkWidget *mDriver = nullptr, *mBuffer = nullptr, *mInput = nullptr, *mOutput = nullptr, *mRate = nullptr;
  GtkWidget *mInLeft = nullptr, *mInRight = nullptr, *mOutLeft = nullptr, *mOutRight = nullptr, *mConfig = nullptr;
  GtkWidget *mInChannel = nullptr, *mMidiOut = nullptr, *mOutChannel = nullptr, *mOutNote = nullptr;
  GtkListStore* mInputList = nullptr;
  // What the output note shows: nothing, a connection removed elsewhere, or a port waited for.
  enum class OutputState { kPlain, kDisconnected, kAbsent };
  OutputState mShownOutputState = OutputState::kPlain;
  std::vector<std::string> mOutputs;  // the output list's entries
  guint mFollowInputs = 0;
  guint mShowOutputAgain = 0;  // the output's name shown again once its list closed
  std::vector<int> mRates;
  // Above 0 while the code itself fills or selects; every handler returns early then.
  int mFilling = 0;
};

}  // namespace

// The dialog lives in this scope, so its destructor's cleanup runs after Run on every outcome,
// Cancel included.
bool RunPreferencesDialog(AppHost& host, GtkWindow* owner) {
  Dialog dialog(host, owner);
  return dialog.Run();
}

}  // namespace tarn::app::gtk
