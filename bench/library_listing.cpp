// The preset library as the page gets it, over a large user library in a
// temporary folder: 10,000 voice files in 40 categories (a quarter of them
// one folder deeper) and 1,000 Performances in 10. Measured:
// - LibraryDocument: the folder scans, the sorted listings with their
//   built-ins and the stepping lists (PresetLibrary::BuildDocument);
// - SendPresetLibrary: the whole tag-204 send of the plug-in object with an
//   editor open on a recording view: the document, its Performance part, the
//   compact text and the script that carries it to the page.
// The factory presets are brought in once, with the library (as the first
// document of a process does), so that every document costs the same.
// Counters: the document's text size and the script's size in bytes.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/plugin/HeadlessHost.h"
#include "editor/library/FactoryPresetTable.h"
#include "editor/library/FactoryPresets.h"
#include "editor/library/LibraryFolders.h"
#include "editor/library/PresetLibrary.h"
#include "platform/UserFolders.h"
#include "platform/fakes/FakeMidiPorts.h"
#include "platform/fakes/FakeMidiStack.h"
#include "platform/fakes/FakeWebView.h"

namespace {

namespace fs = std::filesystem;

constexpr int kVoiceFiles = 10000;
constexpr int kVoiceCategories = 40;
constexpr int kPerformanceFiles = 1000;
constexpr int kPerformanceCategories = 10;

class BenchUserFolders final : public tarn::platform::UserFolders {
 public:
  explicit BenchUserFolders(fs::path folder) : mFolder(std::move(folder)) {}
  fs::path AppDataFolder() const override { return mFolder / "appdata"; }
  fs::path DocumentsFolder() const override { return mFolder / "documents"; }
  fs::path LocalAppDataFolder() const override { return mFolder / "localdata"; }

 private:
  fs::path mFolder;
};

void WriteText(const fs::path& file, std::string_view text) {
  std::ofstream out(file, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// The factory texts of one kind, to fill the generated files with.
std::vector<std::string_view> FactoryTexts(std::string_view folderPrefix) {
  std::vector<std::string_view> texts;
  for (const tarn::FactoryPresetRow& row : tarn::FactoryPresetTable()) {
    if (row.path.starts_with(folderPrefix)) texts.push_back(row.text);
  }
  return texts;
}

// count files spread over categories; every fourth file of a category lies
// in its "Variations" subfolder. Names mix case and carry a non-ASCII one
// now and then, as a player's library does.
void WriteCategoryFiles(const fs::path& folder, int count, int categories, const char* extension,
                        const std::vector<std::string_view>& texts) {
  static const char* const kWords[] = {"Warm", "bright", "Glass", "Hollow", "Soft", "Brassy", "Élan", "Metal"};
  for (int i = 0; i < count; ++i) {
    const int category = i % categories;
    const fs::path categoryFolder = folder / ("Category " + std::to_string(category + 1));
    const fs::path target = i % 4 == 3 ? categoryFolder / "Variations" : categoryFolder;
    if (i < categories * 4) fs::create_directories(target);
    const std::string name = std::string(kWords[i % 8]) + " " + std::to_string(i) + extension;
    WriteText(target / name, texts[static_cast<std::size_t>(i) % texts.size()]);
  }
}

// The generated library, removed when the program ends.
struct GeneratedLibrary {
  fs::path folder;
  BenchUserFolders folders;

  GeneratedLibrary()
      : folder(fs::temp_directory_path() / ("tarnwick-bench-library-" + std::to_string(getpid()))),
        folders(folder) {
    const fs::path root = folders.DocumentsFolder() / "Tarnwick";
    WriteCategoryFiles(root / "Voices", kVoiceFiles, kVoiceCategories, ".twv", FactoryTexts("Voices/"));
    WriteCategoryFiles(root / "Performances", kPerformanceFiles, kPerformanceCategories, ".twp",
                       FactoryTexts("Performances/"));
    fs::create_directories(folders.AppDataFolder());
    std::call_once(tarn::ProcessFactorySyncOnce(), [&] {
      tarn::FactoryPresets(tarn::GetLibraryFolders(folders.DocumentsFolder()), folders.AppDataFolder(),
                           tarn::FactoryPresetTable());
    });
  }
  ~GeneratedLibrary() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

GeneratedLibrary& Library() {
  static GeneratedLibrary library;
  return library;
}

void LibraryDocument(benchmark::State& state) {
  tarn::PresetLibrary library(Library().folders.DocumentsFolder(), Library().folders.AppDataFolder());
  const std::size_t textSize = library.BuildDocument().dump().size();
  for (auto _ : state) {
    nlohmann::json document = library.BuildDocument();
    benchmark::DoNotOptimize(document);
  }
  state.counters["voices"] = static_cast<double>(library.VoiceEntries().size());
  state.counters["performances"] = static_cast<double>(library.PerformanceEntries().size());
  state.counters["document_bytes"] = static_cast<double>(textSize);
}
BENCHMARK(LibraryDocument)->Unit(benchmark::kMillisecond)->UseRealTime();

void SendPresetLibrary(benchmark::State& state) {
  static const tarn::platform::FakeMidiStack stack;
  static tarn::platform::FakeMidiSystem midi;
  tarn::InstanceInfo info;
  info.userFolders = &Library().folders;
  info.midiStack = &stack;
  info.midiSystem = &midi;
  tarn::HeadlessHost host(info);
  host.Reset(48000.0, 512);
  tarn::platform::FakeWebView view;
  tarn::editor::EditorSession session;
  session.view = &view;
  host.Plug().OpenEditor(std::move(session));
  view.FinishLoading();
  host.Plug().OnIdle();
  std::size_t scriptSize = 0;
  for (auto _ : state) {
    view.scripts.clear();
    host.Plug().SendPresetLibrary();
    scriptSize = view.scripts.empty() ? 0 : view.scripts.back().size();
  }
  state.counters["script_bytes"] = static_cast<double>(scriptSize);
  host.Plug().CloseEditor();
}
BENCHMARK(SendPresetLibrary)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
