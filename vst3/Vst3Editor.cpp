#include "vst3/Vst3Editor.h"

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/base/Log.h"
#include "editor/page/EmbeddedPage.h"

namespace tarn::vst3 {

namespace {

using platform::PixelSize;

// The page's tagged message asking for another editor size.
constexpr int kResizeEditorTag = 100;

std::string Base64(const uint8_t* bytes, int size) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve(static_cast<std::size_t>((size + 2) / 3) * 4);
  for (int i = 0; i < size; i += 3) {
    const int left = size - i;
    const uint32_t v = (static_cast<uint32_t>(bytes[i]) << 16) | (left > 1 ? static_cast<uint32_t>(bytes[i + 1]) << 8 : 0) |
                       (left > 2 ? static_cast<uint32_t>(bytes[i + 2]) : 0);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += left > 1 ? kAlphabet[(v >> 6) & 63] : '=';
    out += left > 2 ? kAlphabet[v & 63] : '=';
  }
  return out;
}

// Standard base64 with padding; nothing for text that is not.
std::optional<std::vector<uint8_t>> FromBase64(const std::string& text) {
  std::vector<uint8_t> out;
  uint32_t bits = 0;
  int count = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] != '='; ++i) {
    const char c = text[i];
    int v = -1;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    if (c >= '0' && c <= '9') v = c - '0' + 52;
    if (c == '+') v = 62;
    if (c == '/') v = 63;
    if (v < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<uint8_t>(bits >> count));
    }
  }
  for (; i < text.size(); ++i) {
    if (text[i] != '=') return std::nullopt;
  }
  return out;
}

}  // namespace

Vst3Editor::Vst3Editor(Tarnwick& plug) : mPlug(plug) {}

Vst3Editor::~Vst3Editor() { Close(); }

bool Vst3Editor::Open(platform::NativeWindow parent, EditorViewSide& view) {
  Close();
  mView = &view;
  auto client = std::make_unique<platform::EditorHelperClient>(platform::EditorHelperClient::Options{
      platform::DefaultEditorHelperPath(), [](const std::string& line) { Log("%s", line.c_str()); }, 5000});
  client->SetMessageHandler([this](std::string_view json) { OnPageMessage(json); });
  client->SetLoadedHandler([this] { OnPageLoaded(); });
  const bool opened = client->Open(parent);
  if (!opened) {
    Log("Vst3: the editor helper could not be started; the editor stays empty");
    mSizing.OpenWindow(parent, false);
    return false;
  }
  mClient = std::move(client);
  mWindows.client = mClient.get();
  mPageSent = false;
  mSizing.OpenWindow(parent, true);
  mPlug.SetEditorMessages(this);
  return true;
}

void Vst3Editor::Close() {
  if (mSizing.Parent() != platform::kNoWindow) mSizing.CloseWindow();
  mView = nullptr;
  if (mClient == nullptr) return;
  mPlug.SetEditorMessages(nullptr);
  mClient->Close();
  mWindows.client = nullptr;
  mClient.reset();
}

int Vst3Editor::Fd() const { return mClient != nullptr ? mClient->Fd() : -1; }

void Vst3Editor::ProcessIncoming() {
  if (mClient == nullptr) return;
  mClient->ProcessIncoming();
  // The page (half a megabyte) goes once the helper has embedded its
  // window and reads its socket: sent earlier, the host's UI thread would
  // wait for the helper's start-up.
  if (!mPageSent && mClient != nullptr && mClient->Host().editorWindow != platform::kNoWindow) {
    mPageSent = true;
    mClient->LoadPage(EmbeddedIndexHtml());
  }
}

void Vst3Editor::Tick() {
  ProcessIncoming();
  mSizing.PollHostWindowSize();
}

void Vst3Editor::RequestHostResize(int width, int height) {
  if (mView != nullptr) mView->RequestHostResize(width, height);
}

void Vst3Editor::SetWebViewBounds(int width, int height) {
  if (mClient != nullptr) mClient->SetBounds(0, 0, width, height);
}

// The window state ("window-state.json") belongs to the editor bridge;
// until it is there the size lives as long as the plug-in object.
void Vst3Editor::NoteEditorSize(int /*width*/, int /*height*/) {}
void Vst3Editor::StartEditorSizeWatch() {}
void Vst3Editor::FinishWindowState(std::optional<PixelSize> /*finalLogical*/) {}

void Vst3Editor::SendArbitraryMsgFromDelegate(int tag, int size, const void* data) {
  if (mClient == nullptr || size < 0) return;
  const std::string text = Base64(static_cast<const uint8_t*>(data), size);
  mClient->EvaluateScript("SAMFD(" + std::to_string(tag) + ", " + std::to_string(text.size()) + ", '" + text + "')");
}

void Vst3Editor::EvaluateJavaScript(const char* script) {
  if (mClient != nullptr && script != nullptr) mClient->EvaluateScript(script);
}

void Vst3Editor::OnPageMessage(std::string_view json) {
  const nlohmann::json message = nlohmann::json::parse(json, nullptr, false);
  if (!message.is_object()) return;
  const std::string kind = message.value("msg", "");
  if (kind == "SPVFUI") {
    const int index = message.value("paramIdx", -1);
    const double value = message.value("value", -1.0);
    if (index >= 0 && index < Tarnwick::kNumParams && value >= 0.0 && value <= 1.0) {
      mPlug.SetParameterValueFromEditor(index, value);
    }
  } else if (kind == "SMMFUI") {
    MidiMessage midi;
    midi.status = static_cast<uint8_t>(message.value("statusByte", 0));
    midi.data1 = static_cast<uint8_t>(message.value("dataByte1", 0));
    midi.data2 = static_cast<uint8_t>(message.value("dataByte2", 0));
    mPlug.SendMidiMsgFromUI(midi);
  } else if (kind == "SAMFUI" && message.value("msgTag", -1) == kResizeEditorTag) {
    const auto data = message.find("data");
    const std::optional<std::vector<uint8_t>> payload =
        data != message.end() && data->is_string() ? FromBase64(data->get<std::string>()) : std::vector<uint8_t>{};
    if (payload) mSizing.ResizeEditor(*payload);
  }
}

void Vst3Editor::OnPageLoaded() {
  mSizing.OnWebContentLoaded();
  mSizing.ApplyDeferredHostResize();
  // The page starts from the plug-in's values.
  for (int index = 0; index < Tarnwick::kNumParams; ++index) {
    const std::string script =
        "SPVFD(" + std::to_string(index) + ", " + std::to_string(mPlug.Params().At(index).Normalized()) + ")";
    EvaluateJavaScript(script.c_str());
  }
}

std::optional<PixelSize> Vst3Editor::HelperWindows::ClientSize(platform::NativeWindow window) const {
  return client != nullptr ? client->Windows().ClientSize(window) : std::nullopt;
}

float Vst3Editor::HelperWindows::Scale(platform::NativeWindow window) const {
  return client != nullptr ? client->Windows().Scale(window) : 1.0f;
}

bool Vst3Editor::HelperWindows::ResizeClient(platform::NativeWindow window, PixelSize size) {
  return client != nullptr && client->Windows().ResizeClient(window, size);
}

bool Vst3Editor::HelperWindows::SetMinimumClientSize(platform::NativeWindow window, PixelSize size) {
  return client != nullptr && client->Windows().SetMinimumClientSize(window, size);
}

}  // namespace tarn::vst3
