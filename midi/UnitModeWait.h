#pragma once
// Work with the unit asked for while the link does not know the unit's
// mode, or holds another mode than a send needs, waits: a read or an import
// (which put the unit back into the mode it was in) until the link has
// learned that mode, a send until the link has brought the unit into the
// mode the send needs. Work
// whose mode the link could not learn is refused with what the search
// found (a unit that does not answer is left as it was), so that no work
// ends "ok" with the unit in another mode than the link holds. UI thread.

#include <functional>
#include <optional>
#include <string>

#include "midi/HardwareLink.h"
#include "patch/UnitMode.h"

namespace tarn {

class UnitModeWait {
 public:
  using Proceed = std::function<void()>;
  using Refuse = std::function<void(const std::string& message)>;

  static constexpr const char* kModeNotLearned =
      "Wait for the current TX81Z connection or transfer to finish, then try again.";

  explicit UnitModeWait(HardwareLink& link) : mLink(link) {}

  // While the link hears the unit, does not know its mode (or holds another
  // than needed) and is not about to learn it otherwise (a probe or a mode
  // switch under way), the work waits: the link learns the mode the unit is
  // in (needed kUnknown) or brings the unit into needed, and proceed or
  // refuse runs from Step. True
  // when the work waits, or was refused at once because other work waits;
  // false: it goes on now.
  bool WaitFor(UnitMode needed, const std::string& what, Proceed proceed, Refuse refuse);
  bool Waiting() const { return mWaiting.has_value(); }
  // The idle step: once the link's switch has ended.
  void Step();
  // While the work that waited goes on (within proceed): what its result
  // must also say, whatever it is (the unit's mode may have changed while
  // it was learned). Empty otherwise.
  const std::string& CaveatForWork() const { return mCaveat; }

 private:
  struct Work {
    UnitMode needed = UnitMode::kUnknown;
    Proceed proceed;
    Refuse refuse;
  };
  HardwareLink& mLink;
  std::optional<Work> mWaiting;
  std::string mCaveat;
};

}  // namespace tarn
