#pragma once
// Opens a web address in the user's browser, or a document in the
// application the user chose for its type.

#include <filesystem>
#include <string_view>

namespace tarn::platform {

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // Opens an absolute "https://" or "http://" address. Anything else (other
  // schemes, blanks or control characters in the text) is refused with
  // false. Which schemes a caller lets through is the caller's policy; true
  // means the opener was started, not that a page was shown.
  virtual bool OpenUrl(std::string_view url) = 0;
  // Opens an existing file. False when it does not exist or the opener
  // could not be started.
  virtual bool OpenDocument(const std::filesystem::path& path) = 0;
};

}  // namespace tarn::platform
