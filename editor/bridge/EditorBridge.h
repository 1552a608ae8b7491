#pragma once
// The plug-in's side of the editor: every message between the editor page
// and the plug-in object passes here. The plug-in object owns one bridge
// and implements EditorBridgeHost for it.
//
// Page to plug-in: the web view hands each posted JSON object to
// OnPageMessage ("SPVFUI", "BPCFUI", "EPCFUI", "SMMFUI" go to the host;
// "SAMFUI" is decoded from base64 and dispatched by OnMessage on its tag).
// Plug-in to page: scripts that call the page's functions, "SPVFD(i, v)",
// "SCVFD(tag, v)" (EvaluateJavaScript) and "SAMFD(tag, len, 'base64')"
// (SendArbitraryMsgFromDelegate, no length limit; SendJsonToEditor for
// compact JSON with sorted keys). With no editor open these are dropped,
// and so are they while the page is loading: until its load signal (or its
// first RequestInit) the page's functions may not exist yet, and the
// initial state sent at that point carries everything the page needs.
//
// The interface other subsystems use:
//   SendJsonToEditor(tag, json)        a JSON document under a tag
//   SendPresetActionResult(result)     logs and sends a tag-203 result
//   MakePresetActionStatus(op, status, message)   (PresetActionResult.h)
//   ShowFileDialog(kind, save, folder, name), PickFolder(folder, title)
//                                      the system's dialogs over the editor
//   DocumentsFolder(), AppDataFolder() the per-user folders
//
// The bridge also keeps the UI preferences (tag 205, "preferences.json")
// and the editor's size ("window-state.json"), loads the compiled-in page
// and sends the initial state after each load, and serves the page's URL,
// manual, clipboard and key-forwarding requests.
//
// Threads: everything on the UI thread.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/base/FileAside.h"
#include "editor/bridge/EditorBridgeHost.h"
#include "editor/bridge/EditorMessageTags.h"
#include "editor/bridge/EditorWindowState.h"
#include "editor/bridge/UiPreferences.h"
#include "framework/PluginHost.h"
#include "platform/Clipboard.h"
#include "platform/DisplayScreen.h"
#include "platform/FileDialogs.h"
#include "platform/KeyForwarder.h"
#include "platform/NativeWindows.h"
#include "platform/UrlOpener.h"
#include "platform/WebView.h"

namespace tarn::editor {

// What the bridge uses for its whole life.
struct EditorBridgeSetup {
  // The per-user folders (platform::UserFolders): preferences and window
  // state go into the first, the manual is looked for in the second.
  std::filesystem::path appDataFolder;
  std::filesystem::path documentsFolder;
  platform::UrlOpener* urls = nullptr;             // null: nothing is opened
  // The screen the editor opens on, asked when the window state is loaded;
  // null: not known, and the editor's own limits hold alone.
  const platform::DisplayScreen* screen = nullptr;
  // The window state counts physical pixels (the AAX build), not logical.
  bool physicalSizes = false;
  // The user's language for the first preferences ("ja" or "en").
  std::string osLanguage = "en";
  // Folders searched, in order, for the manual PDF before the documents
  // folder's "Tarnwick".
  std::vector<std::filesystem::path> manualFolders;
};

// One opened editor: its web view and the window services of the process
// that shows it (the helper's for the plug-ins, GTK's for the standalone).
struct EditorSession {
  platform::WebView* view = nullptr;  // required
  // The window that holds the editor: the standalone's main window, or the
  // host's window for the plug-ins.
  platform::NativeWindow parent = platform::kNoWindow;
  platform::NativeWindows* windows = nullptr;
  platform::FileDialogs* dialogs = nullptr;
  platform::Clipboard* clipboard = nullptr;
  platform::KeyForwarder* keys = nullptr;
  // The host identification (framework/HostIdentity.h): kHostLogic and
  // kHostBitwig want keys posted, not sent.
  int hostId = 0;
  // The plug-in builds size the editor through their host: given the
  // clamped logical size of a ResizeEditor, this replaces the standalone's
  // own resizing of the parent window.
  std::function<void(int width, int height)> resizeThroughHost;
  // The standalone without a parent window: the framework's resize.
  std::function<void(int width, int height)> frameworkResize;
};

class EditorBridge final : public EditorMessages {
 public:
  EditorBridge(EditorBridgeHost& host, EditorBridgeSetup setup);
  ~EditorBridge() override;
  EditorBridge(const EditorBridge&) = delete;
  EditorBridge& operator=(const EditorBridge&) = delete;

  // --- Construction ----------------------------------------------------------
  void LoadUIPrefs();
  void ReadKnobMode() { mHost.SetKnobMode(mPrefs.ReadKnobMode()); }
  void LoadWindowState();

  // --- The editor's life -----------------------------------------------------
  // Attaches the view (its message, load and link handlers); the page is
  // loaded by LoadIndexHtml. An open editor is closed first.
  void Open(EditorSession session);
  // Saves a pending size at once, detaches the view.
  void Close();
  bool IsOpen() const { return mSession.view != nullptr; }
  // Shows the page: html must be the compiled-in page.
  void LoadIndexHtml(std::string_view html);
  // The parameter schema, every real value, the bank state, the library,
  // the preferences, the MIDI ports, the MIDI-learn state, then the
  // viewport probe. After each page load and each RequestInit.
  void SendInitialEditorState();

  // --- Page to plug-in -------------------------------------------------------
  // One posted object as JSON text; bad ones are logged and dropped.
  void OnPageMessage(std::string_view json);
  // A tagged message: true for every tag handled, false for other tags and
  // a short ResizeEditor payload.
  bool OnMessage(int tag, const uint8_t* data, std::size_t size);

  // --- Plug-in to page -------------------------------------------------------
  void SendArbitraryMsgFromDelegate(int tag, int size, const void* data) override;
  void EvaluateJavaScript(const char* script) override;
  bool PageVisible() const override { return mPageVisible; }
  uint64_t PageRefreshes() const override { return mPageRefreshes; }
  void SendJsonToEditor(int tag, const nlohmann::json& value);
  void SendPresetActionResult(const nlohmann::json& result);

  // --- Idle handler, every tick -----------------------------------------------
  // Tells a loaded page what failed meanwhile: an opener that failed after
  // it was started (the manual's, with where the PDF lies), and the
  // per-user files that could not be used (all of them in one answer).
  void ReportFailures();
  // A per-user file that could not be used and was set aside (or left as
  // it was): logged by its reader, told to the page by ReportFailures with
  // what has become of it by then, and told again when that changes (set
  // aside, with its new name, once a new one was written).
  void TellRefusedFile(const RefusedFile& refused);
  void TrackEditorSize();
  void SaveWindowState(bool force) { mWindow.Save(force); }

  // --- For the standalone's window and the format adapters --------------------
  // The parent's client area changed (physical pixels): noted as the
  // user's size. In the standalone's window at a scale other than 1, the
  // first one is first corrected to the editor's size times the scale.
  void OnParentWindowResize(int width, int height);
  // The standalone's window, once its bars are shown and before it takes
  // the editor's size: a size the screen cannot show whole (kept from a
  // larger screen, or written by hand) becomes the largest it can
  // (EditorWindowState::HoldToScreen).
  void FitEditorSizeToScreen();
  // The standalone's window still waits for that correction.
  bool InitCorrectPending() const { return mInitCorrectPending; }
  EditorWindowState& Window() { return mWindow; }
  const UiPreferences& Prefs() const { return mPrefs; }

  // --- For the preset actions --------------------------------------------------
  // The file dialogs of a FileDialogKind (FileDialogKinds.h) over the
  // editor's window; nothing when the user cancelled or no editor is open.
  std::optional<std::filesystem::path> ShowFileDialog(int kind, bool save, const std::filesystem::path& initialFolder,
                                                      const std::string& proposedName);
  std::optional<std::filesystem::path> PickFolder(const std::filesystem::path& initialFolder, const std::string& title);
  platform::FileDialogs* Dialogs() const { return mSession.dialogs; }
  platform::NativeWindow Parent() const { return mSession.parent; }
  const std::filesystem::path& AppDataFolder() const { return mSetup.appDataFolder; }
  const std::filesystem::path& DocumentsFolder() const { return mSetup.documentsFolder; }

 private:
  void OnResizeEditor(platform::PixelSize requested);
  void OnOpenUrl(std::string_view url);
  void OnForwardKeyEvent(std::string_view payload);
  void OnClipboardWrite(std::string_view text);
  void OnClipboardReadRequest();
  void OnOpenManualPdf(std::string_view language);
  // The page's answer when the manual lies at path but nothing showed it.
  void SendManualNotOpened(const std::filesystem::path& path, const std::string& cause);
  void OnLinkFromPage(const std::string& url);
  void OnPageLoaded();
  // The view went out of sight or came back: no live values meanwhile, all
  // of them on the return.
  void OnPageVisibility(bool visible);
  // False when no page can take a script now (tag: of a tagged message).
  bool PageTakesScripts(std::optional<int> tag);
  std::optional<platform::PixelSize> LogicalClientSize() const;
  float ParentScale() const;
  // The editor lives in the standalone's own window, which the bridge
  // sizes itself (the plug-ins size theirs through the host).
  bool InOwnWindow() const;
  void OpenOwnWindow();
  // True when the parent's resize to (width, height) was the start-up
  // correction's business and nothing more is to be done with it.
  bool CorrectInitialSize(int width, int height);

  EditorBridgeHost& mHost;
  EditorBridgeSetup mSetup;
  UiPreferences mPrefs;
  EditorWindowState mWindow;
  EditorSession mSession;
  bool mInitCorrectPending = false;
  bool mInitCorrectTried = false;
  platform::PixelSize mInitCorrectFrom;  // the size the correction was asked from
  bool mPageLoaded = false;
  bool mPageVisible = true;
  uint64_t mPageRefreshes = 0;  // loads given their state, and returns to sight
  bool mDropLogged = false;  // once per load
  struct RefusedFileTold {
    RefusedFile file;
    std::string told;  // its text as the page last had it; empty: not yet
  };
  std::vector<RefusedFileTold> mRefusedFiles;
};

}  // namespace tarn::editor
