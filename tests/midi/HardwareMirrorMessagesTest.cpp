// Performance edits that cannot travel as one parameter change: the work
// they leave for later, and the kinds the unit has no counterpart for.
#include <gtest/gtest.h>

#include "midi/HardwareMirrorMessages.h"
#include "tests/support/PerformanceEditRecord.h"

namespace tarn {
namespace {

using test::Edit;

// Each case is judged by two results: the deferred work it leaves, where 0 means none, and whether
// a message goes out now. Only the max-notes-8 edit on channel 3 sends at once.
TEST(HardwareMirrorMessages, EditsLeftForLaterOrNotForTheUnit) {
  struct Case {
    const char* name;
    PerformanceEdit edit;
    // Passed as the fourth argument. Only the case the unit shares out sets it, and that case
    // defers like max notes 9.
    bool reshared;
    int32_t deferred;
    bool sendsNow;
  };
  const Case cases[] = {
      {"max notes 8 on channel 3", Edit(10, 7, -1, 8), false, 0, true},
      {"max notes 9", Edit(10, 0, -1, 9), false, kDeferPced, false},
      {"max notes the unit shares out", Edit(10, 0, -1, 2), true, kDeferPced, false},
      {"octave tuning entry", Edit(24, -1, 3, 100), false, kDeferOctaveTable, false},
      {"full tuning entry", Edit(25, -1, 3, 100), false, kDeferFullTable, false},
      {"program table entry", Edit(26, -1, 3, 100), false, kDeferProgramTable, false},
      {"part voice parameter", Edit(0, 0, 5, 1), false, 0, false},
      {"internal voice", Edit(11, 0, -1, 1), false, 0, false},
      {"own LFO", Edit(16, 0, -1, 1), false, 0, false},
      {"multi-timbral", Edit(23, -1, -1, 1), false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case passes 2 as the first argument and 0 as the third, so only the edit and reshared
    // vary.
    const PerformanceEditMirror mirror = MirrorPerformanceEditMessage(2, c.edit, 0, c.reshared);
    EXPECT_EQ(mirror.deferred, c.deferred);
    // Sending is judged only by a non-empty message; the bytes are checked once below.
    EXPECT_EQ(!mirror.message.empty(), c.sendsNow);
  }
  // The one sending case is checked byte for byte: F0 43, then 12 10, then 84 and the value 8,
  // then F7.
  EXPECT_EQ(MirrorPerformanceEditMessage(2, Edit(10, 7, -1, 8), 0, false).message,
            (std::vector<uint8_t>{0xF0, 0x43, 0x12, 0x10, 84, 8, 0xF7}));
}

}  // namespace
}  // namespace tarn
