// The dialogs of each file kind: their file-type lists, extensions and
// proposed names, through a fake that records what was shown.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editor/bridge/FileDialogKinds.h"
#include "platform/fakes/FakeFileDialogs.h"
#include "tests/editor/bridge/BridgeTestSupport.h"

namespace tarn::editor {
namespace {

using Patterns = std::vector<std::string>;

// Kinds 0 to 8 each put their own filter first, and all but kinds 0 and 3 add a second "All Files"
// filter; any other number gets that catch-all alone, no default extension, and its path back
// untouched.
TEST(FileDialogKinds, FiltersAndExtensionsOfEveryKind) {
  struct Case {
    int kind;
    std::string label;
    Patterns patterns;
    bool allFiles;
    std::string extension;
    // "Lead 2.0" already ends in ".0", so this shows a foreign suffix is kept and the kind's
    // extension is appended after it; only kind 4 leaves the path as it is.
    const char* savedAs;  // the file a save to "/u/Lead 2.0" writes
  };
  const std::vector<Case> cases = {
      {0, "Tarnwick Performance (*.twp)", {"*.twp"}, false, "twp", "/u/Lead 2.0.twp"},
      {1, "Tarnwick Voice (*.twv)", {"*.twv"}, true, "twv", "/u/Lead 2.0.twv"},
      {2, "TX81Z SysEx (*.syx;*.mid)", {"*.syx", "*.mid", "*.midi"}, true, "syx", "/u/Lead 2.0.syx"},
      {3, "Standard MIDI File (*.mid)", {"*.mid"}, false, "mid", "/u/Lead 2.0.mid"},
      // A MIDI map keeps an extension of the user's choosing.
      {4, "Tarnwick MIDI Map (*.twm)", {"*.twm"}, true, "twm", "/u/Lead 2.0"},
      {5, "Octave tuning table (*.twocttune)", {"*.twocttune"}, true, "twocttune", "/u/Lead 2.0.twocttune"},
      {6, "Full keyboard tuning table (*.twfulltune)", {"*.twfulltune"}, true, "twfulltune", "/u/Lead 2.0.twfulltune"},
      {7, "Chord table (*.twchord)", {"*.twchord"}, true, "twchord", "/u/Lead 2.0.twchord"},
      {8, "Program Change table (*.twpctable)", {"*.twpctable"}, true, "twpctable", "/u/Lead 2.0.twpctable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const auto filters = DialogFilters(c.kind);
    // Two filters exactly when allFiles is set, so filters[1] below is read only then.
    ASSERT_EQ(filters.size(), c.allFiles ? 2u : 1u);
    EXPECT_EQ(filters[0].label, c.label);
    EXPECT_EQ(filters[0].patterns, c.patterns);
    if (c.allFiles) {
      EXPECT_EQ(filters[1].label, "All Files (*.*)");
      EXPECT_EQ(filters[1].patterns, Patterns{"*.*"});
    }
    EXPECT_EQ(DialogDefaultExtension(c.kind), c.extension);
    EXPECT_EQ(SaveFileOfKind(c.kind, "/u/Lead 2.0"), std::filesystem::path(c.savedAs));
    // A path that already ends in the kind's own extension must come back unchanged, e.g. "/u/Lead
    // 2.twp" for kind 0.
    const std::filesystem::path own = "/u/Lead 2." + c.extension;
    EXPECT_EQ(SaveFileOfKind(c.kind, own), own);
  }
  // -1, 9 and 100 fall outside 0 to 8 on both sides.
  for (int other : {-1, 9, 100}) {
    const auto filters = DialogFilters(other);
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(filters[0].label, "All Files (*.*)");
    EXPECT_EQ(DialogDefaultExtension(other), "");
    EXPECT_EQ(SaveFileOfKind(other, "/u/Lead 2.0"), std::filesystem::path("/u/Lead 2.0"));
  }
}

// An empty name becomes "Init"; an own extension is matched without regard to case ("STRINGS.TWP"
// is kept); any other extension has the kind's added after it ("Bass.twp.twv"); unknown kinds add
// nothing.
TEST(FileDialogKinds, ProposedNames) {
  struct Case {
    int kind;
    std::string name;
    std::string proposed;
  };
  const std::vector<Case> cases = {
      {0, "", "Init.twp"},
      {0, "Strings", "Strings.twp"},
      {0, "STRINGS.TWP", "STRINGS.TWP"},
      {1, "Bass.twv", "Bass.twv"},
      {1, "Bass.twp", "Bass.twp.twv"},
      {2, "Bank", "Bank.syx"},
      {6, "Just", "Just.twfulltune"},
      {9, "", "Init"},
      {9, "notes.txt", "notes.txt"},
      {1, "\xE5\xA4\xA7\xE5\x9C\xB0", "\xE5\xA4\xA7\xE5\x9C\xB0.twv"},
  };
  // The kind and name are streamed into the failure message so each failing case can be told
  // apart.
  for (const Case& c : cases) EXPECT_EQ(DefaultDialogFileName(c.kind, c.name), c.proposed) << c.kind << " " << c.name;
}

TEST(FileDialogKinds, DialogsAskedOverTheEditorWindow) {
  test::BridgeFixture f;
  platform::FakeFileDialogs dialogs;
  EditorSession session = f.Session(0x77);
  session.dialogs = &dialogs;
  // Without an open editor nothing can be shown: cancelled.
  EXPECT_FALSE(f.bridge->ShowFileDialog(0, true, "/tmp", "Perf"));
  f.bridge->Open(std::move(session));

  // The fake hands out these answers in call order: the nullopt plays the cancel of the second
  // dialog, and the last path answers the folder pick.
  dialogs.answers = {std::filesystem::path("/home/u/Perf.twp"), std::nullopt, std::filesystem::path("/home/u/x.syx"),
                     std::filesystem::path("/home/u/folder")};
  EXPECT_EQ(f.bridge->ShowFileDialog(0, true, "/home/u", "Perf"), std::filesystem::path("/home/u/Perf.twp"));
  EXPECT_EQ(f.bridge->ShowFileDialog(1, false, "/home/u", ""), std::nullopt);  // cancelled
  EXPECT_EQ(f.bridge->ShowFileDialog(2, false, "", "Bank"), std::filesystem::path("/home/u/x.syx"));
  EXPECT_EQ(f.bridge->PickFolder("/home/u", "Export to"), std::filesystem::path("/home/u/folder"));

  // The cancelled open is recorded too, so there are four entries.
  ASSERT_EQ(dialogs.shown.size(), 4u);
  const auto& save = dialogs.shown[0];
  EXPECT_EQ(save.kind, platform::FakeFileDialogs::Kind::kSave);
  // The owner is the native window handle given to the session (0x77).
  EXPECT_EQ(save.request.owner, platform::NativeWindow{0x77});
  EXPECT_EQ(save.request.proposedName, "Perf.twp");
  EXPECT_EQ(save.request.defaultExtension, "twp");
  EXPECT_EQ(save.request.saveExtension, platform::SaveExtension::kUnlessOwn);
  EXPECT_EQ(save.request.initialFolder, std::filesystem::path("/home/u"));
  EXPECT_EQ(dialogs.shown[1].kind, platform::FakeFileDialogs::Kind::kOpen);
  EXPECT_EQ(dialogs.shown[1].request.proposedName, "");  // open without a name proposes none
  // The name "Bank" gains kind 2's extension even for an open dialog.
  EXPECT_EQ(dialogs.shown[2].request.proposedName, "Bank.syx");
  EXPECT_EQ(dialogs.shown[3].kind, platform::FakeFileDialogs::Kind::kFolder);
  EXPECT_EQ(dialogs.shown[3].request.title, "Export to");
  // A folder pick carries only a title, no file-type filters.
  EXPECT_TRUE(dialogs.shown[3].request.filters.empty());
}

}  // namespace
}  // namespace tarn::editor
