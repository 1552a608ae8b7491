#pragma once
// Opens a web address in the user's browser, or a document in the
// application the user chose for its type.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tarn::platform {

class UrlOpener {
 public:
  // An opening whose opener started and then ended without success (the
  // desktop's opener ends so when no program can show the document).
  struct Failure {
    std::string target;  // the address, or the document's absolute path
    bool document = false;
    std::string cause;   // in words, e.g. "xdg-open ended with status 3"
  };

  virtual ~UrlOpener() = default;
  // Opens an absolute "https://" or "http://" address. Anything else (other
  // schemes, blanks or control characters in the text) is refused with
  // false. Which schemes a caller lets through is the caller's policy; true
  // means the opener was started, not that a page was shown.
  virtual bool OpenUrl(std::string_view url) = 0;
  // Opens an existing file. False when it does not exist or the opener
  // could not be started.
  virtual bool OpenDocument(const std::filesystem::path& path) = 0;
  // The openings that failed after they were started, each given once,
  // oldest first.
  virtual std::vector<Failure> TakeFailures() { return {}; }
};

}  // namespace tarn::platform
