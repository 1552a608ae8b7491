// The real plug-in object with its editor bridge over a fake web view: the
// page comes from the compiled-in bytes, the initial state carries every
// parameter, and the page's gestures, wheels and preferences reach the
// plug-in.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "core/base/Log.h"
#include "core/plugin/ParameterTable.h"
#include "editor/bridge/PageLogPath.h"
#include "editor/bridge/Base64.h"
#include "editor/bridge/PageScripts.h"
#include "editor/page/EmbeddedPage.h"
#include "platform/fakes/FakeUrlOpener.h"
#include "platform/fakes/FakeWebView.h"
#include "tests/plugin/PluginTestSupport.h"

namespace tarn {
namespace {

std::string Tagged(int tag, const std::string& payload) {
  // The payload is Base64-encoded from its raw bytes; an empty payload gives an empty data field.
  const auto* bytes = reinterpret_cast<const uint8_t*>(payload.data());
  // Builds a tagged message in the shape the page posts: msg "SAMFUI", the tag, ctrlTag -1 and the
  // Base64 payload, serialised to a JSON string for PostFromPage.
  return nlohmann::json{{"msg", "SAMFUI"}, {"msgTag", tag}, {"ctrlTag", -1}, {"data", editor::Base64Encode(bytes, payload.size())}}
      .dump();
}

struct PlugWithEditor {
  // Named by process id, so test processes running side by side get separate folders.
  std::filesystem::path folder = std::filesystem::temp_directory_path() / ("tarn-bridge-plug-" + std::to_string(::getpid()));
  test::FakeUserFolders folders{folder};
  platform::FakeMidiStack stack;
  platform::FakeUrlOpener urls;
  platform::FakeWebView view;
  std::unique_ptr<HeadlessHost> host;

  explicit PlugWithEditor(const std::string& preferences = {}) {
    // Clears whatever a previous run with the same process id left behind before the plug-in sees
    // the folder.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // Written before the host is built, because the plug-in reads its preferences while it is
    // constructed; the knob-mode check before Open depends on this.
    if (!preferences.empty()) std::ofstream(folder / "preferences.json") << preferences;
    InstanceInfo info;
    info.userFolders = &folders;
    info.midiStack = &stack;
    info.urlOpener = &urls;
    host = std::make_unique<HeadlessHost>(info);
    // 48 kHz with 256-frame blocks, the same block size the render calls below use.
    host->Reset(48000.0, 256);
  }
  ~PlugWithEditor() {
    // The plug-in is destroyed before its user folder is removed.
    host.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  Tarnwick& Plug() { return host->Plug(); }
  void Open() {
    // The session carries only the fake view; the page's loads, scripts and posts all go through
    // it.
    editor::EditorSession session;
    session.view = &view;
    Plug().OpenEditor(std::move(session));
  }
};

TEST(EditorBridgePlug, PageComesFromTheCompiledInBytesNotFromAPlantedFile) {
  PlugWithEditor p;
  // A planted page in the user folder's web directory must be ignored.
  std::filesystem::create_directories(p.folder / "web");
  std::ofstream(p.folder / "web" / "index.html") << "<html>planted</html>";
  p.Open();
  ASSERT_EQ(p.view.loadedPages.size(), 1u);
  // The page is the compiled-in one with this system's log path filled in.
  EXPECT_TRUE(p.view.loadedPages[0] == editor::WithLogPath(EmbeddedIndexHtml(), LogFilePath()));
  EXPECT_EQ(p.view.loadedPages[0].find("planted"), std::string::npos);
  p.Plug().CloseEditor();
  // Closing and opening again must add a second load rather than reuse the first.
  p.Open();  // each opening loads the page again
  EXPECT_EQ(p.view.loadedPages.size(), 2u);
}

TEST(EditorBridgePlug, LoadedPageGetsSchemaAndEveryValue) {
  PlugWithEditor p;
  p.Open();
  p.view.FinishLoading();
  // Loading finished, the first three scripts are the schema, the normalised values and the
  // real-value records, in that order.
  ASSERT_GE(p.view.scripts.size(), 3u);
  EXPECT_EQ(p.view.scripts[0].rfind("SAMFD(-1, ", 0), 0u);
  // Every control's normalised value, then every real value.
  const std::string& normalized = p.view.scripts[1];
  // The first, a middle and the last parameter (3840 bytes of 12-byte records make 320).
  for (int index : {0, 106, 319}) {
    char call[64];
    editor::ParamValueScript(call, sizeof call, index, p.Plug().Params().At(index).Normalized());
    EXPECT_NE(normalized.find(std::string(call) + ";"), std::string::npos) << call;
  }
  // One ';' per call, so the script holds exactly one call per parameter.
  EXPECT_EQ(std::count(normalized.begin(), normalized.end(), ';'), Tarnwick::kNumParams);
  const std::string& values = p.view.scripts[2];
  ASSERT_EQ(values.rfind("SAMFD(207, ", 0), 0u);
  const std::size_t quote = values.find('\'');
  std::vector<uint8_t> bytes;
  // The Base64 text starts after the first quote; the length drops the closing quote and
  // parenthesis.
  ASSERT_TRUE(editor::Base64Decode(values.substr(quote + 1, values.size() - quote - 3), bytes));
  ASSERT_EQ(bytes.size(), 3840u);
  for (int index : {0, 106, 319}) {
    int32_t stored = -1;
    double real = 0.0;
    // Each record is a 4-byte parameter index followed by its 8-byte double value, so parameter
    // 106 starts at byte 1272.
    std::memcpy(&stored, bytes.data() + index * 12, 4);
    std::memcpy(&real, bytes.data() + index * 12 + 4, 8);
    EXPECT_EQ(stored, index);
    EXPECT_EQ(real, p.Plug().Params().At(index).Value());
  }
}

TEST(EditorBridgePlug, GesturesWheelsAndPreferencesReachThePlugin) {
  PlugWithEditor p(R"({"knobMode":"jump","lang":"ja"})");
  EXPECT_EQ(p.Plug().GetKnobMode(), KnobMode::kJump);
  p.Open();
  // Counted after Open so that only the gesture below is measured.
  const int informsBefore = p.host->HostInformCount();
  p.view.PostFromPage(R"({"msg":"BPCFUI","paramIdx":106})");
  p.view.PostFromPage(R"({"msg":"SPVFUI","paramIdx":106,"value":0.75})");
  // Begin, set and end make one gesture, which must raise the count by exactly one.
  p.view.PostFromPage(R"({"msg":"EPCFUI","paramIdx":106})");
  EXPECT_DOUBLE_EQ(p.Plug().Params().At(106).Normalized(), 0.75);
  EXPECT_EQ(p.host->HostInformCount(), informsBefore + 1);

  // Tag 205 carries preferences from the page; the knob mode changes from jump to pickup.
  p.view.PostFromPage(Tagged(205, R"({"knobMode":"pickup","lang":"en"})"));
  EXPECT_EQ(p.Plug().GetKnobMode(), KnobMode::kPickup);
  p.view.PostFromPage(Tagged(200, R"({"patch":"Brass"})"));
  // Tag 200's payload is stored as the bank state character for character.
  EXPECT_EQ(p.Plug().BankState(), R"({"patch":"Brass"})");
  p.view.PostFromPage(Tagged(206, "https://tarnwick.example/"));
  // Tag 206's payload goes to the URL opener; the fake records each URL it is given.
  EXPECT_EQ(p.urls.urls.size(), 1u);
}

// The manual's opener that ended in failure after it was started is told
// in the page by the idle handler.
TEST(EditorBridgePlug, AManualNoProgramShowedIsToldAtTheNextTick) {
  PlugWithEditor p;
  p.Open();
  p.view.FinishLoading();
  // Only scripts sent by the idle tick are examined.
  p.view.scripts.clear();
  // The failure is planted after the editor opened, so only the idle handler can report it.
  p.urls.failures = {{"/usr/share/Tarnwick/Tarnwick-Manual-en.pdf", true, "xdg-open ended with status 3"}};
  p.Plug().OnIdle();
  std::vector<std::string> answers;
  for (const std::string& script : p.view.scripts) {
    if (script.rfind("SAMFD(203, ", 0) == 0) answers.push_back(script);
  }
  ASSERT_EQ(answers.size(), 1u);
  const std::size_t quote = answers[0].find('\'');
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(editor::Base64Decode(answers[0].substr(quote + 1, answers[0].size() - quote - 3), bytes));
  // The answer's payload is JSON carrying the failed operation and the file path.
  const nlohmann::json answer = nlohmann::json::parse(std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(answer["operation"], "openManualPdf");
  EXPECT_EQ(answer["path"], "/usr/share/Tarnwick/Tarnwick-Manual-en.pdf");
}

TEST(EditorBridgePlug, EveryPresetActionIsAnswered) {
  PlugWithEditor p;
  p.Open();
  p.view.FinishLoading();
  p.view.scripts.clear();
  p.view.PostFromPage(Tagged(202, R"({"operation":"loadVoice","path":"x.twv"})"));
  // Exactly one script, the preset result, answers the load request.
  ASSERT_EQ(p.view.scripts.size(), 1u);
  EXPECT_EQ(p.view.scripts[0].rfind("SAMFD(203, ", 0), 0u);
}

// The idle handler keeps running while the page loads: the mod wheel moves
// and the host recalls a preset. Nothing reaches the page before it has
// loaded; then its initial state comes first and carries the recalled
// values, and the next tick's control values follow.
TEST(EditorBridgePlug, NothingReachesAPageStillLoadingAndTheValuesFollowItsLoad) {
  PlugWithEditor p;
  p.Open();
  ASSERT_EQ(p.view.loadedPages.size(), 1u);
  // Mod wheel (controller 1) at 127 on channel 0, taken by the render below.
  p.host->AddControlChange(0, 1, 127);
  p.host->Render(256);
  std::vector<double> values;
  // Every current value is copied, so the recall changes only the patch volume.
  for (int index = 0; index < Tarnwick::kNumParams; ++index) values.push_back(p.Plug().Params().At(index).Value());
  values[param::kPatchVolume] = -6.0;
  p.Plug().RestoreParameterValues(values, ParamSource::kPresetRecall);
  for (int tick = 0; tick < 5; ++tick) p.Plug().OnIdle();
  // Neither the recall nor the control values reach a page that has not finished loading.
  EXPECT_TRUE(p.view.scripts.empty());

  p.view.FinishLoading();
  ASSERT_GE(p.view.scripts.size(), 3u);
  EXPECT_EQ(p.view.scripts[0].rfind("SAMFD(-1, ", 0), 0u);
  char patchVolumeCall[64];
  editor::ParamValueScript(patchVolumeCall, sizeof patchVolumeCall, param::kPatchVolume,
                           p.Plug().Params().At(param::kPatchVolume).Normalized());
  // The normalised value sent at load must already reflect the recalled patch volume.
  EXPECT_NE(p.view.scripts[1].find(patchVolumeCall), std::string::npos) << p.view.scripts[1].substr(0, 200);
  const std::string& records = p.view.scripts[2];
  ASSERT_EQ(records.rfind("SAMFD(207, ", 0), 0u);
  const std::size_t quote = records.find('\'');
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(editor::Base64Decode(records.substr(quote + 1, records.size() - quote - 3), bytes));
  ASSERT_EQ(bytes.size(), 3840u);
  double patchVolume = 0.0;
  // Skips the record's 4-byte index to read its double.
  std::memcpy(&patchVolume, bytes.data() + param::kPatchVolume * 12 + 4, 8);
  EXPECT_EQ(patchVolume, -6.0);

  p.view.scripts.clear();
  p.Plug().OnIdle();
  // The tick's last six scripts are the six control values; control 3 reads 1.0 for the mod wheel
  // held at 127.
  const std::vector<std::string> control(p.view.scripts.end() - 6, p.view.scripts.end());
  EXPECT_EQ(control, (std::vector<std::string>{"SCVFD(0, -60.000000)", "SCVFD(1, -60.000000)", "SCVFD(2, 0.500000)",
                                               "SCVFD(3, 1.000000)", "SCVFD(4, 1.000000)", "SCVFD(5, 0.120000)"}));
}

TEST(EditorBridgePlug, LiveValuesGoToAPageInSightAndAllOfThemAfterALoadOrAReturn) {
  PlugWithEditor p;
  p.Open();
  p.view.FinishLoading();
  // Runs one idle tick on a cleared script list and keeps only the control-value scripts it sent.
  const auto controlValues = [&p] {
    p.view.scripts.clear();
    p.Plug().OnIdle();
    std::vector<std::string> sent;
    for (const std::string& script : p.view.scripts) {
      if (script.rfind("SCVFD(", 0) == 0) sent.push_back(script);
    }
    return sent;
  };
  const std::vector<std::string> all{"SCVFD(0, -60.000000)", "SCVFD(1, -60.000000)", "SCVFD(2, 0.500000)",
                                     "SCVFD(3, 0.000000)",   "SCVFD(4, 1.000000)",   "SCVFD(5, 0.120000)"};
  EXPECT_EQ(controlValues(), all);
  // With nothing changed, a second tick sends nothing.
  EXPECT_TRUE(controlValues().empty());

  p.host->AddControlChange(0, 1, 127);
  p.host->Render(256);
  // Only the control that changed is sent: wheel at 127 moves control 3 from 0.0 to 1.0.
  EXPECT_EQ(controlValues(), std::vector<std::string>{"SCVFD(3, 1.000000)"});

  // Out of sight (a host hid the editor's window) the page is sent none,
  // however the values change; back in sight it gets all of them.
  p.view.ChangeVisibility(false);
  p.host->AddControlChange(0, 1, 0);
  // The wheel back to 0 and a note change values while the page is hidden.
  p.host->AddNoteOn(0, 60, 127);
  p.host->Render(1024);
  for (int tick = 0; tick < 3; ++tick) EXPECT_TRUE(controlValues().empty());
  p.view.ChangeVisibility(true);
  const std::vector<std::string> back = controlValues();
  ASSERT_EQ(back.size(), 6u);
  // Control 0 now shows the note's level instead of -60.
  EXPECT_NE(back[0], all[0]);  // the note's level
  EXPECT_EQ(back[3], "SCVFD(3, 0.000000)");

  // A reloaded page starts from its defaults: it gets all of them again.
  p.view.FinishLoading();
  EXPECT_EQ(controlValues().size(), 6u);
}

}  // namespace
}  // namespace tarn
