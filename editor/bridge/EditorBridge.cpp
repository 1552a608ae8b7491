/*
 * Connects the plug-in to its web-view editor page. Open installs handlers on the view for
 * messages, loads, links and visibility, and Close removes them and resets the page state. Page
 * messages are parsed, and the tagged ones are routed by OnMessage to the host, the preferences
 * store, the clipboard, the URL opener or the resize logic. Everything sent to the page passes
 * PageTakesScripts, so nothing reaches a page until it has loaded or asked for its initial state.
 * Editor sizes are kept in logical units by mWindow and converted with the parent window's scale.
 * A size watch and a one-time initial correction handle scales other than 1.
 */
#include "editor/bridge/EditorBridge.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/base/FileIo.h"
#include "core/base/JsonIo.h"
#include "core/base/Log.h"
#include "editor/bridge/FileDialogKinds.h"
#include "editor/bridge/PageLogPath.h"
#include "editor/bridge/PageMessage.h"
#include "editor/bridge/PageScripts.h"
#include "editor/bridge/PresetActionResult.h"
#include "editor/bridge/ResizeRequest.h"
#include "framework/HostIdentity.h"
#include "platform/UrlText.h"

namespace tarn::editor {

namespace {

using nlohmann::json;

// Collects the viewport size, the device pixel ratio, the document and body scroll sizes, the root
// element's child count, the page's first recorded error and the user agent as one JSON string. A
// value of -1 marks a missing body or root.
constexpr const char* kViewportProbeScript =
    "JSON.stringify({iw: window.innerWidth,ih: window.innerHeight,dpr: window.devicePixelRatio,"
    "docW: document.documentElement.scrollWidth,docH: document.documentElement.scrollHeight,"
    "bodyW: document.body ? document.body.scrollWidth : -1,bodyH: document.body ? document.body.scrollHeight : -1,"
    "rootKids: (function(r){return r ? r.childNodes.length : -1})(document.getElementById('root')),"
    "err: window.__tarnFirstError || null,ua: navigator.userAgent})";

std::string_view AsText(const uint8_t* data, std::size_t size) {
  // Null data gives an empty view whatever the size, so callers may pass null with any size.
  return data == nullptr ? std::string_view() : std::string_view(reinterpret_cast<const char*>(data), size);
}

// Compact output (-1 means no indentation). Invalid UTF-8 is replaced instead of throwing, so a
// bad string cannot make a send fail.
std::string CompactJson(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

void AppendLe(std::vector<uint8_t>& out, const void* value, std::size_t size) {
  // The page reads little-endian; this machine is.
  const auto* bytes = static_cast<const uint8_t*>(value);
  out.insert(out.end(), bytes, bytes + size);
}

// A key event as the page's JSON gives it; false when the payload is not an
// object or a field has another type.
bool ParseKeyEvent(std::string_view payload, std::string& type, platform::KeyEvent& event) {
  // A key that is absent leaves its output unchanged. Only a present key of the wrong type fails.
  const json value = ParseJsonText(payload);
  if (value.is_discarded() || !value.is_object()) return false;
  auto readString = [&](const char* key, std::string& out) {
    const auto it = value.find(key);
    if (it == value.end()) return true;
    if (!it->is_string()) return false;
    out = it->get<std::string>();
    return true;
  };
  auto readBool = [&](const char* key, bool& out) {
    const auto it = value.find(key);
    if (it == value.end()) return true;
    if (!it->is_boolean()) return false;
    out = it->get<bool>();
    return true;
  };
  if (!readString("type", type) || !readString("key", event.key) || !readString("code", event.code)) return false;
  if (!readBool("repeat", event.repeat) || !readBool("shiftKey", event.shift) || !readBool("ctrlKey", event.ctrl) ||
      !readBool("altKey", event.alt) || !readBool("metaKey", event.meta)) {
    return false;
  }
  const auto code = value.find("keyCode");
  if (code != value.end()) {
    if (!code->is_number()) return false;
    const double number = code->get<double>();
    // keyCode must be a finite whole number whose magnitude fits an int32. For example, 65 is
    // accepted, while 65.5 and 1e12 are refused. -2147483648 is refused as well, because its
    // magnitude exceeds the maximum.
    if (!std::isfinite(number) || number != std::floor(number) ||
        std::fabs(number) > static_cast<double>(std::numeric_limits<int32_t>::max())) {
      return false;
    }
    event.keyCode = static_cast<int>(number);
  }
  return true;
}

}  // namespace

// mPrefs and mWindow read mSetup after it has been moved in. This relies on mSetup being declared
// before them, because members are initialized in declaration order.
EditorBridge::EditorBridge(EditorBridgeHost& host, EditorBridgeSetup setup)
    : mHost(host),
      mSetup(std::move(setup)),
      mPrefs(mSetup.appDataFolder, mSetup.osLanguage),
      mWindow(mSetup.appDataFolder) {}

// The view's handlers capture this, so Close must clear them before the bridge is gone.
EditorBridge::~EditorBridge() { Close(); }

// --- The editor's life -----------------------------------------------------------

void EditorBridge::Open(EditorSession session) {
  // Closing first drops the previous session's handlers and page flags when Open is called again.
  Close();
  mSession = std::move(session);
  platform::WebView* view = mSession.view;
  // Without a view the session is still stored, but nothing is wired up.
  if (view == nullptr) return;
  view->SetMessageHandler([this](std::string_view text) { OnPageMessage(text); });
  view->SetLoadedHandler([this] { OnPageLoaded(); });
  view->SetLinkHandler([this](const std::string& url) { OnLinkFromPage(url); });
  view->SetVisibilityHandler([this](bool visible) { OnPageVisibility(visible); });
  const platform::PixelSize size = mWindow.EditorSize();
  view->SetBounds(0, 0, size.width, size.height);
  if (InOwnWindow()) OpenOwnWindow();
}

void EditorBridge::Close() {
  // Without a view Close does nothing, so calling it twice is harmless. mDropLogged is not reset
  // here; only LoadIndexHtml resets it.
  if (mSession.view == nullptr) return;
  // The window state is finished with the current logical client size, which is nullopt when there
  // is no usable parent window.
  mWindow.Finish(LogicalClientSize());
  mSession.view->SetMessageHandler({});
  mSession.view->SetLoadedHandler({});
  mSession.view->SetLinkHandler({});
  mSession.view->SetVisibilityHandler({});
  mSession = EditorSession{};
  mInitCorrectPending = false;
  mInitCorrectTried = false;
  mPageLoaded = false;
  mPageVisible = true;
}

void EditorBridge::OnPageLoaded() {
  Log("OnWebContentLoaded");
  mPageLoaded = true;
  SendInitialEditorState();
}

// A call without a tag never logs. With a tag, at most one drop is logged between page loads.
bool EditorBridge::PageTakesScripts(std::optional<int> tag) {
  if (mSession.view == nullptr) return false;
  if (mPageLoaded) return true;
  // Control values and parameter echoes come again; a tagged message is
  // worth a line, once per load.
  if (tag && !mDropLogged) {
    mDropLogged = true;
    Log("EditorBridge: page not loaded yet, message %d dropped (the initial state follows the load)", *tag);
  }
  return false;
}

void EditorBridge::LoadIndexHtml(std::string_view html) {
  // The page comes only from the bytes compiled into the program: a file on
  // disk could be stale or planted, and the view serves memory at its own
  // origin without a size limit.
  Log("LoadIndexHtml: embedded page %zu bytes", html.size());
  if (mSession.view == nullptr) {
    Log("LoadIndexHtml: no web view");
    return;
  }
  // The new page takes scripts once it has loaded.
  mPageLoaded = false;
  mDropLogged = false;
  mSession.view->LoadPage(WithLogPath(html, LogFilePath()));
}

// mPageRefreshes counts each return into sight and each send of the initial state.
void EditorBridge::OnPageVisibility(bool visible) {
  if (visible == mPageVisible) return;
  Log("EditorBridge: the page is %s", visible ? "in sight again" : "out of sight");
  mPageVisible = visible;
  if (visible) ++mPageRefreshes;
}

void EditorBridge::SendInitialEditorState() {
  // When the page cannot take scripts, the whole initial state is skipped. The page asks again
  // with a RequestInit message, or the next load sends it.
  if (!PageTakesScripts(kParamSchema)) return;
  ++mPageRefreshes;
  const std::string schema = mHost.ParameterSchemaJson();
  SendArbitraryMsgFromDelegate(kParamSchema, static_cast<int>(schema.size()), schema.data());

  // With the schema the page's controls start at the defaults; a new page
  // shows the values as they are (a restored state, an editor reopened after
  // changes), one script for all of them. Before the real values, which
  // stay exact where the page's own conversion of these would round.
  std::string valueScript;
  const std::vector<double> normalized = mHost.ParameterNormalizedValues();
  for (std::size_t i = 0; i < normalized.size(); ++i) {
    char call[64];
    // Each call is formatted into a 64-byte buffer, and the calls are joined with ';' into a
    // single script evaluation.
    ParamValueScript(call, sizeof call, static_cast<int>(i), normalized[i]);
    valueScript += call;
    valueScript += ';';
  }
  if (!valueScript.empty()) mSession.view->EvaluateScript(valueScript);

  const std::vector<double> values = mHost.ParameterRealValues();
  std::vector<uint8_t> records;
  // Each record is 12 bytes: a 4-byte int32 index, then an 8-byte double. Three parameters give 36
  // bytes. The message is sent even with no parameters, as zero bytes.
  records.reserve(values.size() * 12);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const int32_t index = static_cast<int32_t>(i);
    AppendLe(records, &index, sizeof index);
    AppendLe(records, &values[i], sizeof values[i]);
  }
  SendArbitraryMsgFromDelegate(kParamRealValue, static_cast<int>(records.size()), records.data());

  const std::string bankState = mHost.BankState();
  // An empty bank state is not sent, so the page keeps whatever it shows.
  if (!bankState.empty()) {
    SendArbitraryMsgFromDelegate(kBankStateRestore, static_cast<int>(bankState.size()), bankState.data());
    Log("BankStateRestore sent: %zu bytes", bankState.size());
  } else {
    Log("BankStateRestore skipped (empty)");
  }

  mHost.SendPresetLibrary();

  const std::string& prefs = mPrefs.Text();
  if (!prefs.empty()) {
    SendArbitraryMsgFromDelegate(kUIPrefs, static_cast<int>(prefs.size()), prefs.data());
    Log("UIPrefs sent: %zu bytes", prefs.size());
  } else {
    Log("UIPrefs: no preferences file yet");
  }

  mHost.SendMidiPortList();
  mHost.SendMidiLearnState();

  if (mSession.view == nullptr) return;
  // The probe's answer arrives later through the callback and is only logged.
  mSession.view->EvaluateScript(kViewportProbeScript, [](std::optional<std::string> result) {
    Log("Viewport: %s", result ? result->c_str() : "(null)");
  });
}

// --- Page to plug-in ---------------------------------------------------------------

void EditorBridge::OnPageMessage(std::string_view text) {
  PageMessage message;
  std::string reason;
  // An unparseable message is logged with its reason and dropped, and the page gets no answer.
  if (!ParsePageMessage(text, message, reason)) {
    Log("OnMessage: page message dropped (%s)", reason.c_str());
    return;
  }
  switch (message.kind) {
    case PageMessageKind::kParamValue: mHost.SetParameterFromEditor(message.paramIndex, message.value); break;
    case PageMessageKind::kBeginGesture: mHost.BeginParameterGesture(message.paramIndex); break;
    case PageMessageKind::kEndGesture: mHost.EndParameterGesture(message.paramIndex); break;
    case PageMessageKind::kMidi: mHost.MidiFromEditor(message.midi[0], message.midi[1], message.midi[2]); break;
    // The bool that OnMessage returns is not used here.
    case PageMessageKind::kTagged: OnMessage(message.tag, message.data.data(), message.data.size()); break;
  }
}

// Returns false for an unknown tag or a resize payload that cannot be read, and true for every
// other handled tag. Null data is treated as empty whatever size comes with it.
bool EditorBridge::OnMessage(int tag, const uint8_t* data, std::size_t size) {
  if (data == nullptr) size = 0;
  const std::string_view text = AsText(data, size);
  switch (tag) {
    case kResizeEditor: {
      const auto requested = ReadResizeRequest({data, size});
      if (!requested) return false;
      OnResizeEditor(*requested);
      return true;
    }
    case kBankState:
      mHost.SetBankState(std::string(text));
      return true;
    case kPresetAction:
      if (text.empty()) {
        // The page gets an error answer, with the operation "unknown", instead of no answer at
        // all.
        SendPresetActionResult(MakePresetActionStatus("unknown", "error", "Preset action payload is empty"));
      } else {
        mHost.HandlePresetAction(std::string(text));
      }
      return true;
    case kUIPrefs:
      // An empty payload clears the stored preferences. Either way, ReadKnobMode runs afterwards.
      if (text.empty()) {
        mPrefs.Clear();
      } else {
        mPrefs.Save(text);
      }
      ReadKnobMode();
      return true;
    case kOpenUrl:
      OnOpenUrl(text);
      return true;
    case kMidiPortSelect:
      // An empty selection only resends the port list.
      if (text.empty()) {
        mHost.SendMidiPortList();
      } else {
        mHost.HandleMidiPortSelect(std::string(text));
      }
      return true;
    case kMidiPortRefresh:
      mHost.SendMidiPortList();
      return true;
    case kForwardKeyEvent:
      OnForwardKeyEvent(text);
      return true;
    case kClipboardWrite:
      OnClipboardWrite(text);
      return true;
    case kClipboardReadRequest:
      OnClipboardReadRequest();
      return true;
    case kMidiLearnRequest:
      // An empty learn request is ignored and gets no answer.
      if (!text.empty()) mHost.HandleMidiLearnRequest(std::string(text));
      return true;
    case kOpenManualPdf:
      OnOpenManualPdf(text);
      return true;
    case kRequestInit:
      Log("OnMessage[RequestInit]: re-sending initial state to UI");
      // Only a page whose script runs can ask.
      mPageLoaded = true;
      SendInitialEditorState();
      return true;
    default:
      return false;
  }
}

// The size is constrained first. A host resize callback takes precedence and skips all size
// bookkeeping. In an app parent window, the client is resized in physical pixels at the parent's
// scale. Otherwise the framework resize is used. The last two paths return early when the size is
// unchanged, and start a size watch after resizing.
void EditorBridge::OnResizeEditor(platform::PixelSize requested) {
  int width = requested.width;
  int height = requested.height;
  ConstrainEditorResize(width, height);
  const platform::PixelSize current = mWindow.EditorSize();
  if (mSession.resizeThroughHost) {
    mSession.resizeThroughHost(width, height);
    return;
  }
  if (mSession.parent != platform::kNoWindow && mSession.windows != nullptr) {
    Log("OnMessage[ResizeEditor APP]: logical=%dx%d, current=%dx%d", width, height, current.width, current.height);
    if (current == platform::PixelSize{width, height}) return;
    const float scale = ParentScale();
    // The new logical size is stored before the window is resized, so resize events that follow
    // already see it.
    mWindow.SetEditorSize({width, height});
    mSession.windows->ResizeClient(mSession.parent, {ToPhysical(width, scale), ToPhysical(height, scale)});
    mWindow.StartSizeWatch(LogicalClientSize());
    return;
  }
  Log("OnMessage[ResizeEditor]: logical=%dx%d, toHost=%dx%d, current=%dx%d", width, height, width, height,
      current.width, current.height);
  if (current == platform::PixelSize{width, height}) return;
  mWindow.SetEditorSize({width, height});
  if (mSession.frameworkResize) mSession.frameworkResize(width, height);
  const platform::PixelSize after = mWindow.EditorSize();
  Log("OnMessage[ResizeEditor]: after EditorResize, current=%dx%d", after.width, after.height);
  mWindow.StartSizeWatch(LogicalClientSize());
}

void EditorBridge::OnOpenUrl(std::string_view url) {
  if (url.empty()) return;
  // Only web addresses go to the browser, and only in a form that cannot
  // smuggle anything else to the opener.
  if (!platform::IsOpenableWebUrl(url)) {
    Log("OnMessage[OpenUrl]: rejected non-http(s) url");
    return;
  }
  // Plain http is allowed here but logged. When there is no opener, nothing happens.
  if (!platform::IsSecureWebUrl(url)) Log("OnMessage[OpenUrl]: opening an unencrypted http url");
  if (mSetup.urls != nullptr) mSetup.urls->OpenUrl(url);
}

void EditorBridge::OnLinkFromPage(const std::string& url) {
  // The view stays on its page; a link the user follows opens in the
  // browser when it is an https address.
  if (platform::IsSecureWebUrl(url) && mSetup.urls != nullptr) mSetup.urls->OpenUrl(url);
}

void EditorBridge::OnForwardKeyEvent(std::string_view payload) {
  if (payload.empty()) return;
  std::string type;
  platform::KeyEvent event;
  if (!ParseKeyEvent(payload, type, event)) return;
  // These hosts want keys posted rather than sent.
  const bool post = mSession.hostId == kHostLogic || mSession.hostId == kHostBitwig;
  if (type == "keydown") Log("KeyFwd: host=%d mode=%s code=%s", mSession.hostId, post ? "post" : "send", event.code.c_str());
  // Only keydown and keyup are forwarded. Without a key sink or a parent window, the event is
  // dropped.
  if (type != "keydown" && type != "keyup") return;
  event.keyDown = type == "keydown";
  if (mSession.keys == nullptr || mSession.parent == platform::kNoWindow) return;
  mSession.keys->Forward(mSession.parent, event);
}

void EditorBridge::OnClipboardWrite(std::string_view text) {
  // Empty text gets no answer at all.
  if (text.empty()) return;
  // The page shows the text as copied only once this answer says so.
  if (mSession.clipboard != nullptr && mSession.clipboard->WriteText(text)) {
    SendPresetActionResult(MakePresetActionStatus("clipboardWrite", "ok", ""));
    return;
  }
  Log("OnMessage[ClipboardWrite]: clipboard write failed (%zu bytes)", text.size());
  SendPresetActionResult(MakePresetActionStatus("clipboardWrite", "error", "Could not copy to the clipboard"));
}

void EditorBridge::OnClipboardReadRequest() {
  std::string text;
  // An answer is always sent. It is empty when there is no clipboard or nothing could be read.
  if (mSession.clipboard != nullptr) mSession.clipboard->ReadText(text);
  SendArbitraryMsgFromDelegate(kClipboardReadResult, static_cast<int>(text.size()), text.data());
}

void EditorBridge::OnOpenManualPdf(std::string_view language) {
  // Any language starting with "ja" picks the Japanese file. For example, "ja-JP" gives
  // Tarnwick-Manual-ja.pdf, while "de" or an empty string gives the English one.
  const std::string code = language.size() >= 2 && language.substr(0, 2) == "ja" ? "ja" : "en";
  const std::string fileName = "Tarnwick-Manual-" + code + ".pdf";
  std::vector<std::filesystem::path> folders = mSetup.manualFolders;
  folders.push_back(DocumentsFolder() / "Tarnwick");
  // The folders are tried in order, the setup's folders first and Documents/Tarnwick last. The
  // first regular file found ends the search, even when it cannot be opened. Without an opener,
  // that is reported as a failure to open.
  for (const auto& folder : folders) {
    const std::filesystem::path candidate = folder / fileName;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(candidate, ec)) continue;
    if (mSetup.urls != nullptr && mSetup.urls->OpenDocument(candidate)) return;
    SendManualNotOpened(candidate, "the opener could not be started");
    return;
  }
  Log("OnMessage[OpenManualPdf]: manual PDF not found (%s)", fileName.c_str());
  // The page says so, with every place that was looked in.
  nlohmann::json searched = nlohmann::json::array();
  // The answer lists every folder that was searched, in the order tried.
  for (const auto& folder : folders) searched.push_back(PathToUtf8(folder));
  nlohmann::json result = MakePresetActionStatus("openManualPdf", "error", "The manual " + fileName + " was not found");
  result["file"] = fileName;
  result["searched"] = std::move(searched);
  SendPresetActionResult(result);
}

void EditorBridge::SendManualNotOpened(const std::filesystem::path& path, const std::string& cause) {
  const std::string shown = PathToUtf8(path);
  Log("OnMessage[OpenManualPdf]: could not open %s (%s)", shown.c_str(), cause.c_str());
  nlohmann::json result =
      MakePresetActionStatus("openManualPdf", "error", "No program to open the manual could be started: " + shown);
  result["path"] = shown;
  SendPresetActionResult(result);
}

void EditorBridge::LoadUIPrefs() {
  mPrefs.Load();
  // A refused file is only queued here. ReportFailures tells the page about it later.
  if (mPrefs.Refused()) TellRefusedFile(*mPrefs.Refused());
}

void EditorBridge::LoadWindowState() {
  mWindow.Load();
  // Held to the screen before any host asks the size or a window takes it.
  if (mSetup.screen != nullptr) {
    if (const std::optional<platform::ScreenRoom> room = mSetup.screen->Room()) {
      // With physicalSizes set, the screen room is taken at scale 1.
      mWindow.HoldToScreen(room->size, mSetup.physicalSizes ? 1.0f : room->scale);
    }
  }
  if (mWindow.Refused()) TellRefusedFile(*mWindow.Refused());
}

// told starts empty, so the entry counts as news on the next ReportFailures.
void EditorBridge::TellRefusedFile(const RefusedFile& refused) { mRefusedFiles.push_back({refused, {}}); }

void EditorBridge::ReportFailures() {
  // Each as it is now: one may have been set aside since it was refused, or
  // since the page was told. The page's dialog shows one answer at a time,
  // so every file of the run is in it.
  const bool news = std::any_of(mRefusedFiles.begin(), mRefusedFiles.end(),
                                [](const RefusedFileTold& refused) { return refused.told != refused.file.Text(); });
  // When nothing is new, or the page cannot take scripts, the entries stay unmarked and are tried
  // again on the next call. When something is new, the whole list is resent, not just the new
  // entries.
  if (news && PageTakesScripts(std::nullopt)) {
    std::vector<std::string> files;
    std::string message;
    for (RefusedFileTold& refused : mRefusedFiles) {
      refused.told = refused.file.Text();
      files.push_back(refused.told);
      if (!message.empty()) message += '\n';
      message += refused.told;
    }
    nlohmann::json result = MakePresetActionStatus("filesSetAside", "error", message);
    result["files"] = std::move(files);
    SendPresetActionResult(result);
  }
  if (mSetup.urls == nullptr) return;
  // Failures are taken from the opener on every call, so each one is reported once.
  for (const platform::UrlOpener::Failure& failure : mSetup.urls->TakeFailures()) {
    // The bridge opens documents only for the manual.
    if (failure.document) {
      SendManualNotOpened(std::filesystem::path(failure.target), failure.cause);
    } else {
      Log("OnMessage[OpenUrl]: the browser did not open %s (%s)", failure.target.c_str(), failure.cause.c_str());
    }
  }
}

// --- File dialogs ---------------------------------------------------------------------

std::optional<std::filesystem::path> EditorBridge::ShowFileDialog(int kind, bool save,
                                                                  const std::filesystem::path& initialFolder,
                                                                  const std::string& proposedName) {
  // Without a dialog service the result is nullopt, the same as a cancelled dialog.
  if (mSession.dialogs == nullptr) return std::nullopt;
  return editor::ShowFileDialog(*mSession.dialogs, mSession.parent, kind, save, initialFolder, proposedName);
}

std::optional<std::filesystem::path> EditorBridge::PickFolder(const std::filesystem::path& initialFolder,
                                                              const std::string& title) {
  if (mSession.dialogs == nullptr) return std::nullopt;
  return editor::PickFolder(*mSession.dialogs, mSession.parent, initialFolder, title);
}

// --- Plug-in to page ---------------------------------------------------------------

void EditorBridge::SendArbitraryMsgFromDelegate(int tag, int size, const void* data) {
  if (!PageTakesScripts(tag)) return;
  // A size of zero or less sends zero bytes.
  const std::size_t count = size > 0 ? static_cast<std::size_t>(size) : 0;
  mSession.view->EvaluateScript(TaggedMessageScript(tag, static_cast<const uint8_t*>(data), count));
}

void EditorBridge::EvaluateJavaScript(const char* script) {
  if (script == nullptr || !PageTakesScripts(std::nullopt)) return;
  mSession.view->EvaluateScript(script);
}

void EditorBridge::SendJsonToEditor(int tag, const json& value) {
  // Checking before the dump skips serializing for a page that cannot take scripts.
  if (!PageTakesScripts(tag)) return;
  const std::string text = CompactJson(value);
  SendArbitraryMsgFromDelegate(tag, static_cast<int>(text.size()), text.data());
}

void EditorBridge::SendPresetActionResult(const json& result) {
  // The result is logged even when the page is not loaded.
  Log("%s", PresetActionLogLine(result).c_str());
  SendJsonToEditor(kPresetActionResult, result);
}

// --- Window size ---------------------------------------------------------------------

float EditorBridge::ParentScale() const {
  if (mSession.windows == nullptr || mSession.parent == platform::kNoWindow) return 1.0f;
  const float scale = mSession.windows->Scale(mSession.parent);
  // A scale of zero or less falls back to 1.
  return scale > 0.0f ? scale : 1.0f;
}

std::optional<platform::PixelSize> EditorBridge::LogicalClientSize() const {
  if (mSession.windows == nullptr || mSession.parent == platform::kNoWindow) return std::nullopt;
  const auto client = mSession.windows->ClientSize(mSession.parent);
  // The result is nullopt without a parent window, for an empty client area, or when the
  // conversion to logical units reaches zero.
  if (!client || client->width <= 0 || client->height <= 0) return std::nullopt;
  const float scale = ParentScale();
  const platform::PixelSize logical{ToLogical(client->width, scale), ToLogical(client->height, scale)};
  if (logical.width <= 0 || logical.height <= 0) return std::nullopt;
  return logical;
}

// The window is asked for its size only while a watch runs: asking costs
// calls into the window system on every idle tick otherwise.
void EditorBridge::TrackEditorSize() {
  if (mWindow.WatchRunning()) mWindow.Track(LogicalClientSize());
}

bool EditorBridge::InOwnWindow() const {
  // The bridge manages its own window only when there is a parent window and a window system, and
  // the host does not take resizes.
  return mSession.parent != platform::kNoWindow && mSession.windows != nullptr && !mSession.resizeThroughHost;
}

void EditorBridge::FitEditorSizeToScreen() {
  if (!InOwnWindow()) return;
  const auto room = mSession.windows->LargestClientSize(mSession.parent);
  if (room) mWindow.HoldToScreen(*room, ParentScale());
}

void EditorBridge::OpenOwnWindow() {
  const platform::PixelSize editor = mWindow.EditorSize();
  Log("OpenWindow: hwnd=%p, editor=%dx%d, result=%p", platform::AsPointer(mSession.parent), editor.width,
      editor.height, platform::AsPointer(mSession.parent));
  const float scale = ParentScale();
  // The minimum client size is set in physical pixels, scaled from the logical minimums.
  mSession.windows->SetMinimumClientSize(
      mSession.parent, {ToPhysical(kMinEditorWidth, scale), ToPhysical(kMinEditorHeight, scale)});
  mInitCorrectTried = false;
  // At scale 1 no correction is needed. Otherwise it waits for the first parent resize, which
  // CorrectInitialSize handles.
  mInitCorrectPending = scale != 1.0f;
  if (mInitCorrectPending) {
    Log("OpenWindow[APP]: DPI=%.2f, defer correction to OnParentWindowResize", static_cast<double>(scale));
  }
}

// Returns true when the resize event is consumed by the correction. Example at scale 1.5 with an
// editor of 800x500: the target is 1200x750. A first event at 800x500 requests the resize and
// returns true, and a repeat 800x500 also returns true. A 1200x750 event ends the correction,
// while any other size keeps that size and ends it too.
bool EditorBridge::CorrectInitialSize(int width, int height) {
  const float scale = ParentScale();
  if (!mInitCorrectPending || scale == 1.0f) return false;
  const platform::PixelSize editor = mWindow.EditorSize();
  // The target is the logical size times the scale, truncated to whole pixels.
  const platform::PixelSize target{static_cast<int>(static_cast<float>(editor.width) * scale),
                                   static_cast<int>(static_cast<float>(editor.height) * scale)};
  if (platform::PixelSize{width, height} == target) {
    mInitCorrectPending = false;
    Log("OnParentWindowResize[APP]: init complete at %dx%d phys", width, height);
    return false;
  }
  if (mInitCorrectTried) {
    // The window has not moved yet since the request.
    if (platform::PixelSize{width, height} == mInitCorrectFrom) return true;
    // Asked once: a window the screen or the window manager keeps smaller
    // stays as it is, and what comes next is the user's.
    mInitCorrectPending = false;
    Log("OnParentWindowResize[APP]: init-correct got %dx%d phys instead of %dx%d, keeping it", width, height,
        target.width, target.height);
    return false;
  }
  mInitCorrectTried = true;
  mInitCorrectFrom = {width, height};
  Log("OnParentWindowResize[APP]: init-correct %dx%d -> %dx%d phys", width, height, target.width, target.height);
  mSession.windows->ResizeClient(mSession.parent, target);
  return true;
}

void EditorBridge::OnParentWindowResize(int width, int height) {
  Log("OnParentWindowResize: arg=%dx%d, mNativeParent=%p", width, height, platform::AsPointer(mSession.parent));
  if (mSession.view == nullptr) return;
  // Without a parent window, the given size is used directly as the view's bounds.
  if (mSession.parent == platform::kNoWindow || mSession.windows == nullptr) {
    mSession.view->SetBounds(0, 0, width, height);
    return;
  }
  const auto client = mSession.windows->ClientSize(mSession.parent);
  // An empty or unreadable client area is ignored, and the bounds are left as they were.
  if (!client || client->width < 1 || client->height < 1) {
    Log("OnParentWindowResize: ignoring empty client=%dx%d", client ? client->width : 0, client ? client->height : 0);
    return;
  }
  // While a correction is pending, the view's bounds are not updated.
  if (InOwnWindow() && CorrectInitialSize(width, height)) return;
  const auto logical = LogicalClientSize();
  if (!logical) return;
  Log("OnParentWindowResize: arg=%dx%d, client=%dx%d phys, logical=%dx%d (DPI %.2f)", width, height, client->width,
      client->height, logical->width, logical->height, static_cast<double>(ParentScale()));
  // The logical size is recorded and used as the view's bounds, which are in logical units.
  mWindow.NoteEditorSize(logical->width, logical->height);
  mSession.view->SetBounds(0, 0, logical->width, logical->height);
}

}  // namespace tarn::editor
