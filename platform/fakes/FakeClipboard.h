#pragma once
// A clipboard in memory; a test can make it refuse writes or reads, or
// hold something that is not text.

#include <optional>
#include <string>

#include "platform/Clipboard.h"

namespace tarn::platform {

class FakeClipboard final : public Clipboard {
 public:
  std::optional<std::string> text;  // nothing: no text (empty, or a picture)
  bool failWrites = false;
  bool failReads = false;
  int writes = 0;

  bool WriteText(std::string_view utf8) override {
    ++writes;
    if (failWrites) return false;
    text = std::string(utf8);
    return true;
  }
  bool ReadText(std::string& utf8) override {
    utf8.clear();
    if (failReads || !text || text->empty()) return false;
    utf8 = *text;
    return true;
  }
};

}  // namespace tarn::platform
