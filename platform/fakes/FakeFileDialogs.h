#pragma once
// File dialogs that answer from a script of the test's choosing and record
// what they were asked.

#include <deque>
#include <optional>
#include <vector>

#include "platform/FileDialogs.h"

namespace tarn::platform {

class FakeFileDialogs final : public FileDialogs {
 public:
  enum class Kind { kOpen, kSave, kFolder };
  struct Shown {
    Kind kind;
    FileDialogRequest request;
  };

  // The answers of the next dialogs, in order; nothing stands for Cancel.
  // With no answer queued a dialog is cancelled.
  std::deque<std::optional<std::filesystem::path>> answers;
  std::vector<Shown> shown;

  std::optional<std::filesystem::path> OpenFile(const FileDialogRequest& request) override {
    return Answer(Kind::kOpen, request);
  }
  std::optional<std::filesystem::path> SaveFile(const FileDialogRequest& request) override {
    return Answer(Kind::kSave, request);
  }
  std::optional<std::filesystem::path> PickFolder(const FileDialogRequest& request) override {
    return Answer(Kind::kFolder, request);
  }

 private:
  std::optional<std::filesystem::path> Answer(Kind kind, const FileDialogRequest& request) {
    shown.push_back({kind, request});
    if (answers.empty()) return std::nullopt;
    std::optional<std::filesystem::path> answer = std::move(answers.front());
    answers.pop_front();
    return answer;
  }
};

}  // namespace tarn::platform
