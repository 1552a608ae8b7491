// The GTK services of the standalone (and of the helper), in this process:
// file dialogs answered as a user would, the clipboard, key forwarding to a
// host's window, and the sizes and scale of X11 windows.
#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>

#include "platform/DisplayScreen.h"
#include "platform/gtk/GtkFileDialogs.h"
#include "platform/gtk/GtkTextClipboard.h"
#include "platform/gtk/X11KeyForwarder.h"
#include "platform/gtk/X11Windows.h"
#include "tests/base/TempDir.h"
#include "tests/platform/gtk/GtkTestSupport.h"
#include "tests/platform/gtk/HostWindows.h"

// X11 and GTK last: X11's macros collide with the test framework's names.
#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include "tests/platform/gtk/DisplayDpi.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using platform::FileDialogRequest;

// The user: looks at the screen every 50 ms and hands the dialog that
// waits for an answer to act, which returns the button to press, or
// nothing while there is nothing to press yet.
class User {
 public:
  using Act = std::function<std::optional<int>(GtkWidget* dialog)>;
  explicit User(Act act) : mAct(std::move(act)) { mTimer = g_timeout_add(50, &User::Look, this); }
  ~User() { g_source_remove(mTimer); }
  int acted = 0;

 private:
  // A dialog that has not answered a press in this long is broken: it is
  // cancelled, so that the test fails instead of hanging.
  static constexpr gint64 kUnansweredUs = 60 * G_USEC_PER_SEC;
  static constexpr gint64 kFirstPressAgainUs = G_USEC_PER_SEC;

  static gboolean Look(gpointer data) {
    auto* self = static_cast<User*>(data);
    // The dialog that waits for an answer holds the modal grab.
    GtkWidget* grab = gtk_grab_get_current();
    GtkWidget* dialog = grab != nullptr ? gtk_widget_get_toplevel(grab) : nullptr;
    if (dialog == nullptr || !GTK_IS_DIALOG(dialog) || !gtk_widget_get_mapped(dialog)) return G_SOURCE_CONTINUE;
    if (g_object_get_data(G_OBJECT(dialog), "watched-by-user") == nullptr) {
      g_object_set_data(G_OBJECT(dialog), "watched-by-user", self);
      g_signal_connect(dialog, "response", G_CALLBACK(&User::OnResponse), self);
    }
    if (dialog == self->mWaitingOn) {
      self->WaitForAnswer(dialog);
      return G_SOURCE_CONTINUE;
    }
    const std::optional<int> button = self->mAct(dialog);
    if (!button) return G_SOURCE_CONTINUE;
    ++self->acted;
    self->mButton = *button;
    self->mPressedAt = g_get_monotonic_time();
    self->mPressAgainAfter = kFirstPressAgainUs;
    self->mWaitingOn = nullptr;
    // A dialog that answered at once (and may be run again) is not waited on.
    if (!self->PressAndSeeAnswer(dialog)) self->mWaitingOn = dialog;
    return G_SOURCE_CONTINUE;
  }

  // A pressed button takes effect when the dialog answers. The chooser
  // first looks at the chosen file and its folder, however long a busy
  // machine takes; it may also drop a press while it still sets up its
  // name entry. Nothing shows which, so the user presses the same button
  // again, with nothing typed anew, and waits twice as long each time, so
  // that a slow look is never cut short for good.
  void WaitForAnswer(GtkWidget* dialog) {
    const gint64 now = g_get_monotonic_time();
    if (now - mPressedAt >= kUnansweredUs) {
      ADD_FAILURE() << "the dialog never answered a press";
      mWaitingOn = nullptr;
      gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
      return;
    }
    if (now - mLastPressAt < mPressAgainAfter) return;
    mPressAgainAfter *= 2;
    if (PressAndSeeAnswer(dialog)) mWaitingOn = nullptr;
  }

  // Presses the button; true when the dialog answered at once.
  bool PressAndSeeAnswer(GtkWidget* dialog) {
    const int answers = mAnswers;
    mLastPressAt = g_get_monotonic_time();
    gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), mButton)));
    return mAnswers != answers;
  }

  static void OnResponse(GtkDialog*, int, gpointer data) {
    auto* self = static_cast<User*>(data);
    self->mWaitingOn = nullptr;
    ++self->mAnswers;
  }

  Act mAct;
  GtkWidget* mWaitingOn = nullptr;
  int mButton = GTK_RESPONSE_NONE;
  int mAnswers = 0;
  gint64 mPressedAt = 0;
  gint64 mLastPressAt = 0;
  gint64 mPressAgainAfter = kFirstPressAgainUs;
  guint mTimer = 0;
};

// Whether a list of files in widget (a chooser's) shows a row as chosen.
bool AFileListShowsAChoice(GtkWidget* widget) {
  if (GTK_IS_TREE_VIEW(widget)) {
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(widget));
    if (gtk_widget_get_mapped(widget) && gtk_tree_selection_count_selected_rows(selection) > 0) return true;
  }
  if (!GTK_IS_CONTAINER(widget)) return false;
  bool found = false;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* child = children; child != nullptr && !found; child = child->next) {
    found = AFileListShowsAChoice(GTK_WIDGET(child->data));
  }
  g_list_free(children);
  return found;
}

class GtkServicesTest : public test::GtkTest {};

TEST_F(GtkServicesTest, PatternsMatchWithoutRegardToCase) {
  EXPECT_EQ(platform::gtk::CaseInsensitivePattern("*.syx"), "*.[sS][yY][xX]");
  EXPECT_EQ(platform::gtk::CaseInsensitivePattern("*.twocttune"), "*.[tT][wW][oO][cC][tT][tT][uU][nN][eE]");
  EXPECT_EQ(platform::gtk::CaseInsensitivePattern("*.*"), "*");
  EXPECT_EQ(platform::gtk::CaseInsensitivePattern("*.mid2"), "*.[mM][iI][dD]2");
}

bool FilterShows(GtkFileFilter* filter, const char* name) {
  GtkFileFilterInfo info{};
  info.contains = static_cast<GtkFileFilterFlags>(GTK_FILE_FILTER_DISPLAY_NAME | GTK_FILE_FILTER_FILENAME);
  info.display_name = name;
  info.filename = name;
  return gtk_file_filter_filter(filter, &info) != FALSE;
}

TEST_F(GtkServicesTest, OpenDialogCancelledAndAnswered) {
  test::TempDir folder;
  std::ofstream(folder.Path() / "bank.SYX") << "F0";
  platform::gtk::GtkFileDialogs dialogs;
  FileDialogRequest request;
  request.title = "Import System Exclusive";
  request.initialFolder = folder.Path();
  request.filters = {{"TX81Z SysEx (*.syx;*.mid)", {"*.syx", "*.mid", "*.midi"}}, {"All Files (*.*)", {"*.*"}}};

  {
    User user([](GtkWidget*) -> std::optional<int> {
      return GTK_RESPONSE_CANCEL;
    });
    EXPECT_EQ(dialogs.OpenFile(request), std::nullopt);
    EXPECT_EQ(user.acted, 1);
  }

  std::vector<std::string> filterNames;
  bool looked = false;
  bool firstShowsUpperCase = false, firstHidesText = false, secondShowsText = false;
  std::string shownFolder;
  User user([&](GtkWidget* dialog) -> std::optional<int> {
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    if (!looked) {
      looked = true;
      GSList* filters = gtk_file_chooser_list_filters(chooser);
      for (GSList* item = filters; item != nullptr; item = item->next) {
        filterNames.emplace_back(gtk_file_filter_get_name(GTK_FILE_FILTER(item->data)));
      }
      GtkFileFilter* selected = gtk_file_chooser_get_filter(chooser);
      firstShowsUpperCase = FilterShows(selected, "bank.SYX") && FilterShows(selected, "x.MIDI");
      firstHidesText = !FilterShows(selected, "notes.txt");
      secondShowsText = g_slist_length(filters) == 2 && FilterShows(GTK_FILE_FILTER(filters->next->data), "notes");
      g_slist_free(filters);
    }
    // The chooser reads the folder first; the user clicks once it shows.
    gtk_file_chooser_select_filename(chooser, (folder.Path() / "bank.SYX").c_str());
    gchar* selected = gtk_file_chooser_get_filename(chooser);
    if (selected == nullptr) return std::nullopt;
    g_free(selected);
    gchar* current = gtk_file_chooser_get_current_folder(chooser);
    shownFolder = current != nullptr ? current : "";
    g_free(current);
    return GTK_RESPONSE_ACCEPT;
  });
  EXPECT_EQ(dialogs.OpenFile(request), folder.Path() / "bank.SYX");
  EXPECT_EQ(filterNames, (std::vector<std::string>{"TX81Z SysEx (*.syx;*.mid)", "All Files (*.*)"}));
  EXPECT_TRUE(firstShowsUpperCase);
  EXPECT_TRUE(firstHidesText);
  EXPECT_TRUE(secondShowsText);
  EXPECT_EQ(shownFolder, folder.Path().string());
}

TEST_F(GtkServicesTest, SaveDialogAddsTheExtensionAndAsksBeforeReplacing) {
  test::TempDir folder;
  std::ofstream(folder.Path() / "song.twp") << "{}";
  platform::gtk::GtkFileDialogs dialogs;
  FileDialogRequest request;
  request.initialFolder = folder.Path();
  request.proposedName = "Init.twp";
  request.filters = {{"Tarnwick Performance (*.twp)", {"*.twp"}}};
  request.defaultExtension = "twp";

  // The user types "song" (the file song.twp exists) and declines to
  // replace it, then types the whole name and declines again, then types
  // "fresh". The chooser's inline completion may have turned "song" into
  // "song.twp" in its entry meanwhile, so later names are not compared.
  const std::vector<const char*> typed = {"song", "song.twp", "fresh"};
  std::vector<std::string> seen;
  int choosersSeen = 0;
  User user([&](GtkWidget* dialog) -> std::optional<int> {
    if (GTK_IS_FILE_CHOOSER(dialog)) {
      auto* chooser = GTK_FILE_CHOOSER(dialog);
      // The user types once the folder shows.
      gchar* shown = gtk_file_chooser_get_current_folder(chooser);
      if (shown == nullptr) return std::nullopt;
      g_free(shown);
      gchar* proposed = gtk_file_chooser_get_current_name(chooser);
      seen.push_back(choosersSeen == 0 ? std::string("chooser:") + (proposed ? proposed : "") : "chooser");
      g_free(proposed);
      gtk_file_chooser_set_current_name(chooser, typed.at(std::min<size_t>(choosersSeen++, typed.size() - 1)));
      return GTK_RESPONSE_ACCEPT;
    }
    if (GTK_IS_MESSAGE_DIALOG(dialog)) {
      gchar* text = nullptr;
      g_object_get(dialog, "text", &text, nullptr);
      seen.push_back(std::string("question:") + (text ? text : ""));
      g_free(text);
      return GTK_RESPONSE_CANCEL;
    }
    return std::nullopt;
  });
  const std::string question = "question:A file named “song.twp” already exists. Do you want to replace it?";
  EXPECT_EQ(dialogs.SaveFile(request), folder.Path() / "fresh.twp");
  EXPECT_EQ(seen, (std::vector<std::string>{"chooser:Init.twp", question, "chooser", question, "chooser"}));
  EXPECT_EQ(std::ifstream(folder.Path() / "song.twp").peek(),
            '{');  // nothing written by a dialog
}

// The question is about the file the save writes: a name with a dot gets
// the extension too, unless the request keeps other extensions.
TEST_F(GtkServicesTest, SaveDialogAsksAboutTheFileItReturns) {
  test::TempDir folder;
  for (const char* name : {"Lead 2.twp", "Lead 2.0.twp", "map.json"}) std::ofstream(folder.Path() / name) << "{}";
  platform::gtk::GtkFileDialogs dialogs;
  struct Case {
    const char* extension;
    platform::SaveExtension rule;
    const char* typed;
    const char* returned;
  };
  const Case cases[] = {
      {"twp", platform::SaveExtension::kUnlessOwn, "Lead 2.0", "Lead 2.0.twp"},
      {"twm", platform::SaveExtension::kWhenNone, "map.json", "map.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    FileDialogRequest request;
    request.initialFolder = folder.Path();
    request.defaultExtension = c.extension;
    request.saveExtension = c.rule;
    std::vector<std::string> questions;
    User user([&](GtkWidget* dialog) -> std::optional<int> {
      if (GTK_IS_FILE_CHOOSER(dialog)) {
        gchar* shown = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog));
        if (shown == nullptr) return std::nullopt;
        g_free(shown);
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), c.typed);
        return GTK_RESPONSE_ACCEPT;
      }
      if (GTK_IS_MESSAGE_DIALOG(dialog)) {
        gchar* text = nullptr;
        g_object_get(dialog, "text", &text, nullptr);
        questions.emplace_back(text ? text : "");
        g_free(text);
        return GTK_RESPONSE_ACCEPT;
      }
      return std::nullopt;
    });
    EXPECT_EQ(dialogs.SaveFile(request), folder.Path() / c.returned);
    EXPECT_EQ(questions, std::vector<std::string>{std::string("A file named “") + c.returned +
                                                  "” already exists. Do you want to replace it?"});
  }
}

TEST_F(GtkServicesTest, FolderPicker) {
  test::TempDir folder;
  fs::create_directories(folder.Path() / "Voices");
  platform::gtk::GtkFileDialogs dialogs;
  FileDialogRequest request;
  request.title = "Choose the library folder";
  request.initialFolder = folder.Path();
  std::string title;
  int looksChosen = 0;
  User user([&](GtkWidget* dialog) -> std::optional<int> {
    auto* chooser = GTK_FILE_CHOOSER(dialog);
    title = gtk_window_get_title(GTK_WINDOW(dialog));
    // The user clicks the folder and presses Select once it shows as chosen
    // in the list. Chosen before the chooser has read the folder, it is only
    // pending (the chooser already names it, but Select would take the
    // folder around it), so the user waits for the list's highlight.
    gchar* showing = gtk_file_chooser_get_current_folder(chooser);
    const bool inFolder = showing != nullptr && folder.Path() == showing;
    g_free(showing);
    if (!inFolder) return std::nullopt;
    gtk_file_chooser_select_filename(chooser, (folder.Path() / "Voices").c_str());
    gchar* chosen = gtk_file_chooser_get_filename(chooser);
    const bool shown = chosen != nullptr && folder.Path() / "Voices" == chosen && AFileListShowsAChoice(dialog);
    g_free(chosen);
    // Seen chosen at two looks in a row, as a person sees it before pressing.
    looksChosen = shown ? looksChosen + 1 : 0;
    if (looksChosen < 2) return std::nullopt;
    return GTK_RESPONSE_ACCEPT;
  });
  EXPECT_EQ(dialogs.PickFolder(request), folder.Path() / "Voices");
  EXPECT_EQ(title, "Choose the library folder");
}

TEST_F(GtkServicesTest, ClipboardRoundTrip) {
  platform::gtk::GtkTextClipboard clipboard;
  std::string text = "stale";
  ASSERT_TRUE(clipboard.WriteText("{\"type\":\"fxChain\",\"name\":\"Tärnwick ✓\"}"));
  EXPECT_TRUE(clipboard.ReadText(text));
  EXPECT_EQ(text, "{\"type\":\"fxChain\",\"name\":\"Tärnwick ✓\"}");

  // Text that is not UTF-8 is refused and the clipboard keeps what it had.
  EXPECT_FALSE(clipboard.WriteText("\xc3\x28"));
  EXPECT_TRUE(clipboard.ReadText(text));
  EXPECT_EQ(text, "{\"type\":\"fxChain\",\"name\":\"Tärnwick ✓\"}");

  // An empty text goes on the clipboard; reading it gives nothing.
  EXPECT_TRUE(clipboard.WriteText(""));
  EXPECT_FALSE(clipboard.ReadText(text));
  EXPECT_EQ(text, "");

  // A picture is not text.
  GdkPixbuf* picture = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 4);
  gtk_clipboard_set_image(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), picture);
  g_object_unref(picture);
  text = "stale";
  EXPECT_FALSE(clipboard.ReadText(text));
  EXPECT_EQ(text, "");
}

TEST_F(GtkServicesTest, KeySymbolsForTheBrowsersKeys) {
  struct Case {
    const char* code;
    int keyCode;
    unsigned long symbol;
  };
  const Case cases[] = {
      {"KeyA", 0, XK_a},
      {"Digit5", 0, XK_5},
      {"Numpad7", 0, XK_KP_7},
      {"F13", 0, XK_F13},
      {"F24", 0, XK_F24},
      {"F25", 0, NoSymbol},
      {"Fx", 0, NoSymbol},
      {"Space", 0, XK_space},
      {"NumpadEnter", 0, XK_KP_Enter},
      {"ShiftRight", 16, XK_Shift_R},
      {"MetaRight", 91, XK_Super_R},
      {"IntlBackslash", 0, XK_less},
      {"", 65, XK_a},
      {"", 112, XK_F1},
      {"", 103, XK_KP_7},
      {"", 46, XK_Delete},
      {"Unidentified", 0, NoSymbol},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::gtk::KeySymForKey(c.code, c.keyCode), c.symbol) << c.code << " " << c.keyCode;
  }
}

TEST_F(GtkServicesTest, KeysReachTheHostsTopLevelWindow) {
  test::HostWindows host(300, 200);
  std::vector<std::string> logged;
  platform::gtk::X11KeyForwarder keys([&](const std::string& line) { logged.push_back(line); });
  platform::KeyEvent up;
  up.code = "ArrowUp";
  up.shift = true;
  up.alt = true;
  up.repeat = true;
  ASSERT_TRUE(keys.Forward(host.parent, up));
  XEvent event;
  ASSERT_TRUE(WaitFor([&] { return XCheckTypedWindowEvent(host.display, host.top, KeyPress, &event) != 0; }, 3000));
  EXPECT_EQ(event.xkey.keycode, XKeysymToKeycode(host.display, XK_Up));
  EXPECT_EQ(event.xkey.state, static_cast<unsigned>(ShiftMask | Mod1Mask));
  EXPECT_TRUE(event.xkey.send_event);

  // Nothing to send to, twice: false, and one log line.
  EXPECT_FALSE(keys.Forward(platform::kNoWindow, up));
  EXPECT_FALSE(keys.Forward(platform::kNoWindow, up));
  platform::KeyEvent unknown;
  unknown.code = "Unidentified";
  EXPECT_FALSE(keys.Forward(host.parent, unknown));
  const platform::NativeWindow gone = host.parent;
  XDestroyWindow(host.display, host.top);
  host.top = 0;
  XSync(host.display, False);
  EXPECT_FALSE(keys.Forward(gone, up));
  EXPECT_EQ(logged,
            (std::vector<std::string>{"KeyFwd: no host window to forward keys to",
                                      "KeyFwd: no X11 key for code=Unidentified", "KeyFwd: the host window is gone"}));
}

TEST_F(GtkServicesTest, SizesAndScaleOfX11Windows) {
  test::HostWindows host(640, 480);
  platform::gtk::X11NativeWindows windows;
  EXPECT_EQ(windows.ClientSize(host.parent), (platform::PixelSize{640, 480}));
  EXPECT_EQ(windows.ClientSize(platform::kNoWindow), std::nullopt);
  EXPECT_EQ(windows.Scale(platform::kNoWindow), 1.0f);
  // Without a window manager the work area is the whole screen.
  const int screen = DefaultScreen(host.display);
  EXPECT_EQ(windows.LargestClientSize(host.parent),
            (platform::PixelSize{DisplayWidth(host.display, screen), DisplayHeight(host.display, screen)}));
  struct DpiCase {
    int dpi;
    float scale;
  };
  for (const DpiCase& c :
       {DpiCase{0, 1.0f}, DpiCase{96, 1.0f}, DpiCase{120, 1.25f}, DpiCase{144, 1.5f}, DpiCase{192, 2.0f}}) {
    test::SetDisplayDpi(host.display, c.dpi);
    EXPECT_EQ(windows.Scale(host.parent), c.scale) << c.dpi;
  }
  test::SetDisplayDpi(host.display, 0);

  // Another process's window: asked directly.
  ASSERT_TRUE(windows.ResizeClient(host.parent, {500, 400}));
  EXPECT_EQ(windows.ClientSize(host.parent), (platform::PixelSize{500, 400}));
  ASSERT_TRUE(windows.SetMinimumClientSize(host.top, {1020, 620}));
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_NE(XGetWMNormalHints(host.display, host.top, &hints, &supplied), 0);
  EXPECT_TRUE(hints.flags & PMinSize);
  EXPECT_EQ(hints.min_width, 1020);
  EXPECT_EQ(hints.min_height, 620);

  // This process's own GTK window: through GTK.
  GtkWidget* own = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(own), 300, 200);
  gtk_widget_show(own);
  ASSERT_TRUE(WaitFor([&] { return gtk_widget_get_mapped(own); }));
  const auto xid = static_cast<platform::NativeWindow>(GDK_WINDOW_XID(gtk_widget_get_window(own)));
  ASSERT_TRUE(windows.ResizeClient(xid, {420, 310}));
  EXPECT_TRUE(WaitFor([&] { return windows.ClientSize(xid) == platform::PixelSize{420, 310}; }));
  gtk_widget_destroy(own);

  // A window that is gone fails quietly.
  const platform::NativeWindow gone = host.parent;
  XDestroyWindow(host.display, host.top);
  host.top = 0;
  XSync(host.display, False);
  EXPECT_EQ(windows.ClientSize(gone), std::nullopt);
  EXPECT_EQ(windows.LargestClientSize(gone), std::nullopt);
  EXPECT_FALSE(windows.ResizeClient(gone, {100, 100}));
  EXPECT_EQ(platform::gtk::TopLevelOf(gone), platform::kNoWindow);
}

// No window is made larger than the screen: one of 32767 x 32767 made the
// X server fill 4 GiB. Another process's window and this process's own GTK
// window alike.
TEST_F(GtkServicesTest, NoWindowIsResizedBeyondTheScreen) {
  test::HostWindows host(640, 480);
  platform::gtk::X11NativeWindows windows;
  const int screen = DefaultScreen(host.display);
  const int width = DisplayWidth(host.display, screen);
  const int height = DisplayHeight(host.display, screen);
  GtkWidget* own = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(own), 300, 200);
  gtk_widget_show(own);
  ASSERT_TRUE(WaitFor([&] { return gtk_widget_get_mapped(own); }));
  const auto ownXid = static_cast<platform::NativeWindow>(GDK_WINDOW_XID(gtk_widget_get_window(own)));
  struct Case {
    platform::PixelSize asked, got;
  };
  const Case cases[] = {
      {{32767, 32767}, {width, height}},
      {{100000, 620}, {width, 620}},
      {{700, 5000}, {700, height}},
      {{width, height}, {width, height}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.asked.width) + "x" + std::to_string(c.asked.height));
    ASSERT_TRUE(windows.ResizeClient(host.parent, c.asked));
    EXPECT_EQ(windows.ClientSize(host.parent), c.got);
    ASSERT_TRUE(windows.ResizeClient(ownXid, c.asked));
    EXPECT_TRUE(WaitFor([&] { return windows.ClientSize(ownXid) == c.got; }))
        << windows.ClientSize(ownXid).value_or(platform::PixelSize{}).width << "x"
        << windows.ClientSize(ownXid).value_or(platform::PixelSize{}).height;
  }
  gtk_widget_destroy(own);
}

// The display's screen as the plug-in libraries read it, without GTK: its
// size and the scale it announces, none without a display; a display
// reached once is kept.
TEST_F(GtkServicesTest, TheDisplaysScreenIsReadWithoutGtk) {
  Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  const int screen = DefaultScreen(display);
  const std::string name = std::getenv("DISPLAY");
  unsetenv("DISPLAY");
  EXPECT_EQ(platform::SystemDisplayScreen().Room(), std::nullopt);
  setenv("DISPLAY", name.c_str(), 1);
  test::SetDisplayDpi(display, 144);
  const std::optional<platform::ScreenRoom> room = platform::SystemDisplayScreen().Room();
  test::SetDisplayDpi(display, 0);
  ASSERT_TRUE(room.has_value());
  EXPECT_EQ(room->size, (platform::PixelSize{DisplayWidth(display, screen), DisplayHeight(display, screen)}));
  EXPECT_EQ(room->scale, 1.5f);
  unsetenv("DISPLAY");
  EXPECT_TRUE(platform::SystemDisplayScreen().Room().has_value());
  setenv("DISPLAY", name.c_str(), 1);
}

// A window manager publishes, per desktop, the part of the screen that
// windows may take (the screen less its panels) on the root window: a size
// is held to that part of the current desktop, as the plug-in libraries
// read it (without GTK) and as a window of ours sees it (through GTK, which
// believes a window manager that announces itself), and to the whole
// screen where none is published.
TEST_F(GtkServicesTest, TheRoomIsTheWorkAreaTheWindowManagerPublishes) {
  Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
  const int screen = DefaultScreen(display);
  const int w = DisplayWidth(display, screen);
  const int h = DisplayHeight(display, screen);
  const Atom workArea = XInternAtom(display, "_NET_WORKAREA", False);
  const Atom currentDesktop = XInternAtom(display, "_NET_CURRENT_DESKTOP", False);
  // Sets a property of 32-bit numbers on the root window; none when empty.
  const auto publish = [&](Atom property, const std::vector<long>& numbers) {
    if (numbers.empty()) {
      XDeleteProperty(display, DefaultRootWindow(display), property);
    } else {
      XChangeProperty(display, DefaultRootWindow(display), property, XA_CARDINAL, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(numbers.data()), static_cast<int>(numbers.size()));
    }
    XSync(display, False);
  };
  // A window manager's check window and the hints it supports.
  const Window check = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
  const Atom wmCheck = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  const long checkId = static_cast<long>(check);
  XChangeProperty(display, DefaultRootWindow(display), wmCheck, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&checkId), 1);
  XChangeProperty(display, check, wmCheck, XA_WINDOW, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&checkId), 1);
  const long supported[] = {static_cast<long>(workArea), static_cast<long>(currentDesktop)};
  XChangeProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_SUPPORTED", False), XA_ATOM, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(supported), 2);
  XSync(display, False);
  struct Case {
    const char* name;
    std::vector<long> areas;    // x, y, width, height of each desktop
    std::vector<long> current;  // the current desktop
    platform::PixelSize room;
  };
  const Case cases[] = {
      {"none published", {}, {}, {w, h}},
      {"one desktop, a panel at the top", {0, 27, w, h - 27}, {0}, {w, h - 27}},
      {"the second of two desktops", {0, 0, w, h - 40, 0, 27, w, h - 75}, {1}, {w, h - 75}},
      {"no current desktop published", {0, 0, w - 64, h - 40}, {}, {w - 64, h - 40}},
      {"a current desktop without an area", {0, 0, w, h - 40}, {3}, {w, h}},
      {"an area larger than the screen", {0, 0, w + 500, h + 500}, {0}, {w, h}},
  };
  test::HostWindows host(640, 480);
  platform::gtk::X11NativeWindows windows;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    publish(workArea, c.areas);
    publish(currentDesktop, c.current);
    const std::optional<platform::ScreenRoom> room = platform::AskTheXDisplay();
    ASSERT_TRUE(room.has_value());
    EXPECT_EQ(room->size, c.room);
    EXPECT_EQ(windows.LargestClientSize(host.parent), c.room);
  }
  publish(workArea, {});
  publish(currentDesktop, {});
  XDeleteProperty(display, DefaultRootWindow(display), wmCheck);
  XDeleteProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_SUPPORTED", False));
  XDestroyWindow(display, check);
  XSync(display, False);
}

}  // namespace
}  // namespace tarn
