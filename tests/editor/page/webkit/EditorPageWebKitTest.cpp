// The compiled-in editor page in the real WebKitGTK view the editor uses:
// it starts, takes the plug-in's schema and values, shows them, and posts
// its gestures through the view's message channel.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/plugin/HeadlessHost.h"
#include "editor/bridge/EditorBridge.h"
#include "editor/page/EmbeddedPage.h"
#include "platform/ForwardingWebView.h"
#include "platform/fakes/FakeMidiStack.h"
#include "tests/plugin/PluginTestSupport.h"
#include "tests/plugin/TaggedDocuments.h"
#include "platform/gtk/WebKitPageView.h"
#include "tests/platform/gtk/GtkTestSupport.h"
#include "tests/support/KeptAnswer.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <mutex>

namespace tarn {
namespace {

using platform::gtk::WebKitPageView;

std::string ReadFile(const char* path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Base64(const std::string& bytes) {
  static const char* kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], kDigits[v & 63]};
  }
  if (i + 1 == bytes.size()) {
    const unsigned v = (unsigned char)bytes[i] << 16;
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8;
    out += {kDigits[v >> 18], kDigits[(v >> 12) & 63], kDigits[(v >> 6) & 63], '='};
  }
  return out;
}

std::string Unbase64(const std::string& text) {
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (const char c : text) {
    int v = -1;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    if (v < 0) continue;
    bits = (bits << 6) | static_cast<unsigned>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xff);
    }
  }
  return out;
}

class EditorPageWebKitTest : public test::GtkTest {
 protected:
  void SetUp() override {
    view = std::make_unique<WebKitPageView>([](const std::string&) {});
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 1420, 900);
    gtk_container_add(GTK_CONTAINER(window), view->Widget());
    gtk_widget_show_all(window);
    view->SetBounds(0, 0, 1420, 900);
    view->SetMessageHandler([this](std::string_view json) { messages.push_back(nlohmann::json::parse(json)); });
    view->SetLoadedHandler([this] { ++loads; });
  }
  void TearDown() override {
    view.reset();
    gtk_widget_destroy(window);
  }
  std::string Evaluate(const std::string& script) {
    const test::KeptAnswer<std::optional<std::string>> answer;
    view->EvaluateScript(script, answer.Callback());
    EXPECT_TRUE(WaitFor([&] { return answer.Came(); })) << script;
    if (!answer.Came()) return "";
    return answer.Value().value_or("");
  }
  void Samfd(int tag, const std::string& text) {
    const std::string data = Base64(text);
    view->EvaluateScript("SAMFD(" + std::to_string(tag) + "," + std::to_string(data.size()) + ",'" + data + "')");
  }

  // The preset actions (tag 202) the page posted, decoded.
  std::vector<nlohmann::json> PresetActions() const {
    std::vector<nlohmann::json> actions;
    for (const auto& m : messages) {
      if (m.value("msg", "") == "SAMFUI" && m.value("msgTag", 0) == 202) {
        actions.push_back(nlohmann::json::parse(Unbase64(m["data"].get<std::string>())));
      }
    }
    return actions;
  }
  void SaveSnapshot(const char* name) {
    const test::KeptAnswer<std::optional<platform::RgbaImage>> snapshot;
    view->TakeSnapshot(snapshot.Callback());
    ASSERT_TRUE(WaitFor([&] { return snapshot.Came(); }));
    const std::optional<platform::RgbaImage>& image = snapshot.Value();
    ASSERT_TRUE(image.has_value());
    EXPECT_TRUE(test::SavePng(*image, test::ArtefactDir() / name));
  }
  // A page starts in a web process of its own: a few seconds on an idle
  // machine, most of a minute at a load of 40.
  static constexpr int kPageStartMs = test::kPageGuardMs;
  // The page has loaded and its entry points are there.
  bool PageLoaded() {
    return WaitFor([&] { return loads > 0 && Evaluate("typeof SAMFD") == "function"; }, kPageStartMs);
  }
  // The page has had the plug-in's state and hidden its splash; idle runs at
  // every turn of the loop meanwhile, as the plug-in's idle timer does.
  bool PageShown(const std::function<void()>& idle = [] {}) {
    return WaitFor([&] {
      idle();
      return Evaluate("document.getElementById('splash') && document.getElementById('splash').className") == "hidden";
    }, kPageStartMs);
  }
  bool Shows(const std::string& selector) {
    return WaitFor([&] { return Evaluate("document.querySelector('" + selector + "') !== null") == "true"; });
  }

  std::unique_ptr<WebKitPageView> view;
  GtkWidget* window = nullptr;
  std::vector<nlohmann::json> messages;
  int loads = 0;
};

TEST_F(EditorPageWebKitTest, StartsShowsThePluginValuesAndPostsGestures) {
  const auto start = std::chrono::steady_clock::now();
  view->LoadPage(EmbeddedIndexHtml());
  ASSERT_TRUE(PageLoaded());

  const nlohmann::json schema = nlohmann::json::parse(ReadFile(TARN_PAGE_SCHEMA_JSON));
  ASSERT_GE(schema.size(), 160u);
  Samfd(-1, nlohmann::json{{"id", "params"}, {"params", schema}}.dump());
  Samfd(205, R"({"lang":"ja","knobMode":"scaling","performanceHardwareOpen":false,"presetMenuPinned":false})");
  Samfd(204, R"({"presetRoot":"/tmp/Tarnwick","voices":[],"performances":[]})");
  std::string values;
  for (const auto& record : schema) {
    if (record["id"].get<int>() >= 160) break;
    values += "SPVFD(" + std::to_string(record["id"].get<int>()) + "," + std::to_string(record["default_normalized"].get<double>()) + ");";
  }
  view->EvaluateScript(values);
  ASSERT_TRUE(PageShown());
  const double sinceLoad = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("editor page in WebKitGTK: first full render %s ms after navigation, %.0f ms after the load was asked\n",
              Evaluate("Math.round(window.__tarnFirstRenderMs)").c_str(), sinceLoad);

  // Output of OP1 (default 99), then a value from the plug-in.
  EXPECT_EQ(Evaluate("document.querySelector('[data-testid=\"param-7-readout\"]').textContent"), "99");
  view->EvaluateScript("SPVFD(100, 1)");
  EXPECT_TRUE(WaitFor([&] {
    return Evaluate("document.querySelector('[data-testid=\"param-100-readout\"]').textContent") == "+24";
  }));

  // A key on a focused slider is a complete gesture through the channel.
  messages.clear();
  view->EvaluateScript(
      "const s = document.querySelector('[data-testid=\"param-26\"]'); s.focus();"
      "s.dispatchEvent(new KeyboardEvent('keydown', {key: 'ArrowUp', bubbles: true}));");
  ASSERT_TRUE(WaitFor([&] { return messages.size() >= 3; }));
  EXPECT_EQ(messages[0], (nlohmann::json{{"msg", "BPCFUI"}, {"paramIdx", 26}}));
  EXPECT_EQ(messages[1]["msg"], "SPVFUI");
  EXPECT_EQ(messages[1]["paramIdx"], 26);
  EXPECT_NEAR(messages[1]["value"].get<double>(), 1.0 / 99.0, 1e-9);
  EXPECT_EQ(messages[2], (nlohmann::json{{"msg", "EPCFUI"}, {"paramIdx", 26}}));

  const test::KeptAnswer<std::optional<platform::RgbaImage>> snapshot;
  view->TakeSnapshot(snapshot.Callback());
  ASSERT_TRUE(WaitFor([&] { return snapshot.Came(); }));
  const std::optional<platform::RgbaImage>& image = snapshot.Value();
  ASSERT_TRUE(image.has_value());
  const test::Rgba corner = test::PixelAt(*image, 4, 4);
  EXPECT_EQ(corner.r, 0x60);
  EXPECT_EQ(corner.g, 0x6f);
  EXPECT_EQ(corner.b, 0x77);
  EXPECT_TRUE(test::SavePng(*image, test::ArtefactDir() / "page-webkit-default-ja.png"));
}

nlohmann::json PerformanceState() {
  nlohmann::json parts = nlohmann::json::array();
  for (int p = 0; p < 8; ++p) {
    parts.push_back({{"maxNotes", p < 2 ? 4 : 0}, {"voiceNumber", p}, {"selectableVoices", nlohmann::json::array()}, {"receiveChannel", p},
                     {"output", 3}, {"volume", 99}, {"pan", 0}, {"mute", false}, {"sourcePath", ""}, {"sourceName", p == 0 ? "E.PIANO" : ""},
                     {"edited", false}, {"lfoOwn", false}, {"noteShift", 24}, {"detune", 10}, {"lowNote", 0}, {"highNote", 127},
                     {"microTune", false}, {"lfoSelect", 3}, {"values", std::vector<int>(104, p)}});
  }
  std::vector<int> effectData(55, 49);
  for (int i = 0; i < 7; ++i) effectData[i] = 0;
  std::vector<int> program(128);
  for (int i = 0; i < 128; ++i) program[i] = i;
  program[1] = 161;
  return {{"presetRoot", "/tmp/Tarnwick"}, {"voices", nlohmann::json::array()}, {"performances", nlohmann::json::array()},
          {"performanceActive", true}, {"performanceGeneration", "42"}, {"polyphony", 16}, {"performanceOverCapacity", false},
          {"performanceName", "Duo"}, {"performanceMultiTimbral", true}, {"performanceSolo", -1}, {"performanceParts", parts},
          {"performanceCommon", {{"microTuneTable", 2}, {"assignMode", 0}, {"effectSelect", 1}, {"microTuneKey", 0},
                                 {"effectData", effectData}, {"microTuneOctave", nullptr}, {"microTuneFull", nullptr}, {"programTable", program}}},
          {"hardwareOutPort", ""}, {"hardwareInPort", ""}, {"hardwareMode", "unknown"}, {"hardwareMasterTune", nullptr}};
}

// The Performance mixer and the SysEx panel in the real web view: the
// plug-in's Performance state is shown, and edits and transfers go out as
// preset actions through the view's channel.
TEST_F(EditorPageWebKitTest, ThePerformanceAndSysExPanelsShowTheStateAndPostTheirActions) {
  view->LoadPage(EmbeddedIndexHtml());
  ASSERT_TRUE(PageLoaded());
  const nlohmann::json schema = nlohmann::json::parse(ReadFile(TARN_PAGE_SCHEMA_JSON));
  Samfd(-1, nlohmann::json{{"id", "params"}, {"params", schema}}.dump());
  Samfd(205, R"({"lang":"en","knobMode":"scaling","performanceHardwareOpen":true,"presetMenuPinned":false})");
  Samfd(204, PerformanceState().dump());
  Samfd(208, R"({"inputs":["UM-ONE"],"outputs":["UM-ONE"],"selectedIn":"UM-ONE","selectedOut":"UM-ONE"})");
  std::string values;
  for (const auto& record : schema) {
    if (record["id"].get<int>() >= 160) break;
    values += "SPVFD(" + std::to_string(record["id"].get<int>()) + "," + std::to_string(record["default_normalized"].get<double>()) + ");";
  }
  view->EvaluateScript(values);
  ASSERT_TRUE(PageShown());
  ASSERT_TRUE(Shows("[data-testid=\\\"performance-panel\\\"]"));

  const auto attribute = [&](const std::string& id, const std::string& name) {
    return Evaluate("document.querySelector('[data-testid=\"" + id + "\"]').getAttribute('" + name + "')");
  };
  EXPECT_EQ(attribute("part1-detune", "aria-valuetext"), "+3");
  EXPECT_EQ(Evaluate("document.querySelector('[data-testid=\"part1-voice\"]').textContent"), "I01 E.PIANO");
  EXPECT_EQ(attribute("effect-data-0", "aria-valuetext"), "0.01 s");
  EXPECT_EQ(Evaluate("document.querySelector('[data-testid=\"part2-receiveChannel\"]').value"), "1");

  messages.clear();
  view->EvaluateScript(
      "const b = document.querySelector('[data-testid=\"part1-detune\"]'); b.focus();"
      "b.dispatchEvent(new KeyboardEvent('keydown', {key: 'ArrowUp', bubbles: true}));");
  ASSERT_TRUE(WaitFor([&] { return PresetActions().size() >= 1; }));
  EXPECT_EQ(PresetActions()[0], (nlohmann::json{{"operation", "editPerformancePart"}, {"generation", "42"}, {"part", 0}, {"field", "detune"}, {"value", 11}}));
  SaveSnapshot("page-webkit-performance.png");

  messages.clear();
  view->EvaluateScript("document.querySelector('[data-testid=\"sysex-dump\"]').click()");
  ASSERT_TRUE(Shows("[data-testid=\\\"sysex-item-txSysexDumpPerformance\\\"]"));
  view->EvaluateScript("document.querySelector('[data-testid=\"sysex-item-txSysexDumpPerformance\"]').click()");
  ASSERT_TRUE(Shows("[data-testid=\\\"perf-send-confirm\\\"]"));
  EXPECT_NE(Evaluate("document.querySelector('[data-testid=\"perf-send-preview\"]').textContent").find("INST1"), std::string::npos);
  SaveSnapshot("page-webkit-performance-send.png");
  view->EvaluateScript("document.querySelector('[data-testid=\"perf-send-confirm\"]').click()");
  ASSERT_TRUE(WaitFor([&] { return PresetActions().size() >= 1; }));
  EXPECT_EQ(PresetActions()[0], (nlohmann::json{{"operation", "sendPerformanceToHardware"}, {"startSlot", 0}, {"storePmem", true}, {"pmemSlot", 0}}));
}

double Rms(const std::vector<double>& samples, std::size_t from) {
  double sum = 0;
  for (std::size_t i = from; i < samples.size(); ++i) sum += samples[i] * samples[i];
  return std::sqrt(sum / static_cast<double>(samples.size() - from));
}

// The page against the real plug-in object: what the page sends reaches the
// plug-in as an editor gesture, and the sound follows.
TEST_F(EditorPageWebKitTest, AControlInThePageChangesThePluginAndItsSound) {
  auto host = test::MakeHost(48000.0, 256);
  Tarnwick& plug = host->Plug();
  view->SetMessageHandler([&](std::string_view json) {
    const nlohmann::json message = nlohmann::json::parse(json);
    messages.push_back(message);
    if (message.value("msg", "") == "SPVFUI") {
      plug.SetParameterValueFromEditor(message["paramIdx"].get<int>(), message["value"].get<double>());
    }
  });
  view->LoadPage(EmbeddedIndexHtml());
  ASSERT_TRUE(PageLoaded());
  Samfd(-1, nlohmann::json{{"id", "params"}, {"params", nlohmann::json::parse(ReadFile(TARN_PAGE_SCHEMA_JSON))}}.dump());
  Samfd(204, R"({"presetRoot":"/tmp/Tarnwick","voices":[],"performances":[]})");
  std::string values;
  for (int i = 0; i < 160; ++i) values += "SPVFD(" + std::to_string(i) + "," + std::to_string(plug.Params().At(i).Normalized()) + ");";
  view->EvaluateScript(values);
  ASSERT_TRUE(PageShown());

  host->AddNoteOn(host->Position(), 60, 100);
  const StereoBuffer before = host->Render(12000);
  EXPECT_GT(Rms(before.left, 6000), 0.01);

  // OP1 is the carrier of the initial voice: its output down to 0 by key.
  view->EvaluateScript(
      "const s = document.querySelector('[data-testid=\"param-7\"]'); s.focus();"
      "s.dispatchEvent(new KeyboardEvent('keydown', {key: 'Home', bubbles: true}));");
  ASSERT_TRUE(WaitFor([&] { return plug.Params().At(7).Normalized() == 0.0; }));
  const StereoBuffer after = host->Render(12000);
  EXPECT_LT(Rms(after.left, 6000), 1e-4);
  EXPECT_EQ(Evaluate("document.querySelector('[data-testid=\"param-7-readout\"]').textContent"), "0");
}

// A plug-in object of its own, its folders in a private temporary folder.
struct OwnPlug {
  explicit OwnPlug(const std::string& name)
      : folder(std::filesystem::temp_directory_path() / ("tarn-page-" + name + "-" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    InstanceInfo info;
    info.userFolders = &folders;
    info.midiStack = &stack;
    host = std::make_unique<HeadlessHost>(info);
    host->Reset(48000.0, 256);
  }
  ~OwnPlug() {
    host.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  std::filesystem::path folder;
  const test::FakeUserFolders folders{folder};
  const platform::FakeMidiStack stack;
  std::unique_ptr<HeadlessHost> host;
};

// The page in the web view, opened by the real plug-in object through its
// editor bridge: the voice menu shows the factory's categories (kept as a
// screenshot with one opened), picking a factory voice loads it into the
// plug-in and the note it plays changes; the Performance menu lists the
// built-in Init Performances once, under Initialize.
TEST_F(EditorPageWebKitTest, PickingAFactoryVoiceInThePageChangesWhatThePluginPlays) {
  OwnPlug own("webkit");
  std::unique_ptr<HeadlessHost>& host = own.host;
  Tarnwick& plug = host->Plug();

  editor::EditorSession session;
  session.view = view.get();
  plug.OpenEditor(std::move(session));
  ASSERT_TRUE(PageShown());

  host->AddNoteOn(host->Position(), 57, 100);
  const StereoBuffer before = host->Render(9600);
  std::vector<double> voiceBefore;
  for (int i = 0; i < 104; ++i) voiceBefore.push_back(plug.Params().At(i).Normalized());

  const auto click = [&](const std::string& selector) {
    ASSERT_TRUE(Shows(selector));
    view->EvaluateScript("document.querySelector('" + selector + "').click()");
  };
  // The top level of a menu: its folders and presets, as shown.
  const auto topLevel = [&] {
    return Evaluate("Array.from(document.querySelectorAll('[data-testid=\"preset-menu-level-0\"] [role=\"menuitem\"]'))"
                    ".map((e) => e.innerText.replace(/\\s*\u203a$/, '')).join('|')");
  };
  click("[data-testid=\\\"preset-field\\\"]");
  ASSERT_TRUE(Shows("[data-testid=\\\"preset-menu-level-0\\\"]"));
  EXPECT_EQ(topLevel(),
            "Acoustic Keys|Atmospheres|Bass|Bells and Mallets|Brass|Choir and Voice|Electric Keys|Ethnic|Leads|Organs|"
            "Percussion|Plucked|Sound Effects|Strings and Pads|Synth|Woodwinds|Init");
  click("[data-testid=\\\"preset-menu-folder\\\"][data-path=\\\"Bass\\\"]");
  ASSERT_TRUE(Shows("[data-testid=\\\"preset-menu-item\\\"][data-path=\\\"Bass/Round Finger Bass.twv\\\"]"));
  SaveSnapshot("page-webkit-factory-voice-menu.png");
  click("[data-testid=\\\"preset-menu-item\\\"][data-path=\\\"Bass/Round Finger Bass.twv\\\"]");
  ASSERT_TRUE(WaitFor([&] { return Evaluate("document.querySelector('[data-testid=\"preset-name\"]').textContent") == "Round Finger Bass"; }));
  SaveSnapshot("page-webkit-factory-voice.png");
  int changed = 0;
  for (int i = 0; i < 104; ++i) changed += plug.Params().At(i).Normalized() != voiceBefore[i];
  EXPECT_GT(changed, 4);

  host->AddNoteOff(host->Position(), 57);
  host->Render(48000);
  host->AddNoteOn(host->Position(), 57, 100);
  const StereoBuffer after = host->Render(9600);
  // Init is a sine; the factory voice is not: the same note sounds otherwise.
  double difference = 0;
  for (std::size_t i = 4800; i < 9600; ++i) difference += std::fabs(after.left[i] - before.left[i]);
  EXPECT_GT(Rms(after.left, 4800), 0.001);
  EXPECT_GT(difference / 4800, 0.001);
  std::printf("factory voice from the page: %d voice parameters changed, mean difference of the note %.4f\n", changed, difference / 4800);

  // Performance mode: its menu holds the factory's four folders and, last,
  // the built-in Init Performances under Initialize, and nothing else.
  click("[data-testid=\\\"tab-performance\\\"]");
  ASSERT_TRUE(WaitFor([&] {
    plug.OnIdle();
    return Evaluate("document.querySelector('[data-testid=\"performance-panel\"]') !== null") == "true";
  }));
  click("[data-testid=\\\"preset-field\\\"]");
  ASSERT_TRUE(Shows("[data-testid=\\\"preset-menu-folder\\\"][data-path=\\\"Splits\\\"]"));
  EXPECT_EQ(topLevel(), "Effects|Ensembles|Layers|Splits|Initialize");
  click("[data-testid=\\\"preset-menu-folder\\\"][data-path=\\\"- Initialize\\\"]");
  ASSERT_TRUE(Shows("[data-testid=\\\"preset-menu-level-1\\\"]"));
  EXPECT_EQ(Evaluate("Array.from(document.querySelectorAll('[data-testid=\"preset-menu-level-1\"] [role=\"menuitem\"]'))"
                     ".map((e) => e.innerText).join('|')"),
            "Init DUAL|Init MONO8|Init POLY4|Init SINGLE|Init SPLIT");
  click("[data-testid=\\\"preset-menu-folder\\\"][data-path=\\\"Splits\\\"]");
  ASSERT_TRUE(Shows("[data-testid=\\\"preset-menu-item\\\"][data-path=\\\"Splits/Cello and Flute.twp\\\"]"));
  SaveSnapshot("page-webkit-factory-performance-menu.png");

  plug.CloseEditor();
}

// The real view as the plug-in sees it, keeping the scripts the plug-in
// ran in the page (its documents among them).
class RecordingWebView : public platform::ForwardingWebView {
 public:
  using ForwardingWebView::ForwardingWebView;
  void EvaluateScript(std::string_view script) override {
    scripts.emplace_back(script);
    ForwardingWebView::EvaluateScript(script);
  }
  using ForwardingWebView::EvaluateScript;
  std::vector<std::string> scripts;
};

// The Performance panel against the real plug-in object, which opened the
// page in the web view: a part field, a common field and a program-table
// entry edited in the page change the plug-in's Performance, both on the
// UI side and where it plays, and the plug-in's next state document
// carries them back to the page; an edit made in the plug-in shows in the
// page.
TEST_F(EditorPageWebKitTest, EditsInThePerformancePanelChangeThePluginsPerformance) {
  OwnPlug own("perf");
  std::unique_ptr<HeadlessHost>& host = own.host;
  Tarnwick& plug = host->Plug();
  const auto pending = [&] {
    std::lock_guard<std::mutex> lock(plug.StateMutex());
    return plug.PerformanceUi().mPendingPerformance;
  };
  // The plug-in's idle handler runs on this thread, as in a host.
  const auto idleUntil = [&](auto done) { return WaitFor([&] { plug.OnIdle(); return done(); }); };

  RecordingWebView recorder(*view);
  editor::EditorSession session;
  session.view = &recorder;
  plug.OpenEditor(std::move(session));
  ASSERT_TRUE(PageShown([&] { plug.OnIdle(); }));

  const auto click = [&](const std::string& testId) {
    ASSERT_TRUE(Shows("[data-testid=\\\"" + testId + "\\\"]")) << testId;
    view->EvaluateScript("document.querySelector('[data-testid=\"" + testId + "\"]').click()");
  };
  const auto attribute = [&](const std::string& testId, const std::string& name) {
    return Evaluate("(document.querySelector('[data-testid=\"" + testId + "\"]') || {getAttribute: () => 'missing'}).getAttribute('" + name + "')");
  };
  const auto keyOn = [&](const std::string& testId, const std::string& key) {
    view->EvaluateScript("{ const b = document.querySelector('[data-testid=\"" + testId + "\"]'); b.focus();"
                         "b.dispatchEvent(new KeyboardEvent('keydown', {key: '" + key + "', bubbles: true})); }");
  };

  // The Performance tab: the plug-in leaves Single mode for Init SINGLE.
  EXPECT_FALSE(pending().active);
  click("tab-performance");
  ASSERT_TRUE(idleUntil([&] { return pending().active; }));
  ASSERT_TRUE(idleUntil([&] { return Shows("[data-testid=\\\"performance-panel\\\"]"); }));
  const Performance initial = pending().performance;
  ASSERT_EQ(initial.common.parts[0].detune, 7);
  ASSERT_EQ(initial.common.assignMode, 0);
  ASSERT_EQ(initial.programTable[5], 5);
  EXPECT_EQ(attribute("part1-detune", "aria-valuetext"), "0");
  click("perf-hardware-toggle");
  ASSERT_TRUE(Shows("[data-testid=\\\"hardware-panel\\\"]"));

  std::size_t seen = recorder.scripts.size();
  // A part field, a common field, an entry of the program change table.
  keyOn("part1-detune", "ArrowUp");
  view->EvaluateScript("{ const s = document.querySelector('[data-testid=\"hw-assignMode\"]'); s.value = '1';"
                       "s.dispatchEvent(new Event('change', {bubbles: true})); }");
  click("hw-edit-program");
  ASSERT_TRUE(Shows("[data-testid=\\\"program-5\\\"]"));
  EXPECT_EQ(attribute("program-5", "aria-valuetext"), "I06");
  keyOn("program-5", "ArrowUp");
  ASSERT_TRUE(idleUntil([&] {
    const Performance p = pending().performance;
    return p.common.parts[0].detune == 8 && p.common.assignMode == 1 && p.programTable[5] == 6;
  }));
  Performance expected = initial;
  expected.common.parts[0].detune = 8;
  expected.common.assignMode = 1;
  expected.programTable[5] = 6;
  EXPECT_EQ(pending().performance, expected) << "nothing else changed";
  host->Render(2048);
  EXPECT_EQ(plug.Playback().Active(), expected) << "the render loop plays the edited Performance";

  // The plug-in's state documents after the edits end with all three.
  nlohmann::json document;
  ASSERT_TRUE(idleUntil([&] {
    for (const auto& d : test::TaggedDocumentsSince(recorder.scripts, seen, 204)) {
      if (d.contains("performanceParts")) document = d;
    }
    return !document.is_null() && document["performanceParts"][0]["detune"] == 8 &&
           document["performanceCommon"]["assignMode"] == 1 && document["performanceCommon"]["programTable"][5] == 6;
  })) << document.dump();
  EXPECT_EQ(document["performanceActive"], true);
  EXPECT_EQ(document["performanceDirty"], true);
  EXPECT_EQ(attribute("program-5", "aria-valuetext"), "I07");
  SaveSnapshot("page-webkit-performance-program-table.png");
  view->EvaluateScript("document.querySelector('[data-testid=\"table-editor-program\"] .MuiDialogActions-root button').click()");
  ASSERT_TRUE(WaitFor([&] { return Evaluate("document.querySelector('[data-testid=\"table-editor-program\"]') === null") == "true"; }));
  EXPECT_EQ(attribute("part1-detune", "aria-valuetext"), "+1");
  EXPECT_EQ(Evaluate("document.querySelector('[data-testid=\"hw-assignMode\"]').value"), "1");

  // An edit the plug-in makes itself (as from a controller) reaches the page
  // through its next document.
  {
    std::string generation;
    {
      std::lock_guard<std::mutex> lock(plug.StateMutex());
      generation = std::to_string(plug.PerformanceUi().mPendingGeneration);
    }
    plug.HandlePresetAction(nlohmann::json{{"operation", "editPerformancePart"}, {"generation", generation}, {"part", 0},
                                           {"field", "noteShift"}, {"value", 36}}.dump());
  }
  ASSERT_TRUE(idleUntil([&] { return attribute("part1-noteShift", "aria-valuetext") == "+12"; }));
  SaveSnapshot("page-webkit-performance-plugin.png");

  plug.CloseEditor();
}

// The plug-in opens the page itself and its idle handler runs as often as
// the loop turns, through the whole load: no script reaches the page before
// it has loaded, so the page starts without an error, and the control
// values that follow reach it.
TEST_F(EditorPageWebKitTest, ThePluginsIdleTicksDuringTheLoadLeaveThePageWithoutAnError) {
  OwnPlug own("first-error");
  Tarnwick& plug = own.host->Plug();
  const auto idleUntil = [&](auto done) { return WaitFor([&] { plug.OnIdle(); return done(); }); };

  RecordingWebView recorder(*view);
  editor::EditorSession session;
  session.view = &recorder;
  plug.OpenEditor(std::move(session));
  ASSERT_TRUE(PageShown([&] { plug.OnIdle(); }));
  ASSERT_FALSE(recorder.scripts.empty());
  EXPECT_EQ(recorder.scripts.front().rfind("SAMFD(-1, ", 0), 0u) << "the schema is the first script the page gets";
  EXPECT_EQ(Evaluate("String(window.__tarnFirstError)"), "undefined");

  // The mod wheel moved on the plug-in's MIDI input shows on the page's wheel.
  own.host->AddControlChange(0, 1, 127);
  own.host->Render(256);
  EXPECT_TRUE(idleUntil([&] {
    return Evaluate("document.querySelector('[data-testid=\"wheel-mod\"]').getAttribute('aria-valuenow')") == "1";
  }));
  EXPECT_EQ(Evaluate("String(window.__tarnFirstError)"), "undefined");
  SaveSnapshot("page-webkit-started-by-plugin.png");
  plug.CloseEditor();
}

}  // namespace
}  // namespace tarn
