#pragma once
// Records what it was asked to open, with the same refusals as the real
// opener.

#include <string>
#include <utility>
#include <vector>

#include "platform/UrlOpener.h"
#include "platform/UrlText.h"

namespace tarn::platform {

class FakeUrlOpener final : public UrlOpener {
 public:
  std::vector<std::string> urls;
  std::vector<std::filesystem::path> documents;
  // False: no program to open documents could be started.
  bool documentsOpen = true;
  // Handed out by the next TakeFailures: openings that failed after they
  // were started.
  std::vector<Failure> failures;

  bool OpenUrl(std::string_view url) override {
    if (!IsOpenableWebUrl(url)) return false;
    urls.emplace_back(url);
    return true;
  }
  bool OpenDocument(const std::filesystem::path& path) override {
    documents.push_back(path);
    return documentsOpen;
  }
  std::vector<Failure> TakeFailures() override { return std::exchange(failures, {}); }
};

}  // namespace tarn::platform
