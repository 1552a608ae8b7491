#pragma once
// How long a test waits at most for a page to come up: the web engine's
// processes started, the page parsed, its scripts run. That takes seconds on
// an idle machine and minutes under ThreadSanitizer on a busy one, so a wait
// for a page ends on the page's own word (it loaded, it hid its splash) or
// when what shows it has ended; this bound only stops a wait for a page that
// will never come, well inside each test's own time limit.

namespace tarn::test {

inline constexpr int kPageGuardMs = 4 * 60 * 1000;

}  // namespace tarn::test
