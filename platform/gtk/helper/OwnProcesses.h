#pragma once
// The processes the editor helper's libraries start (WebKit's web and
// network processes, and whatever they start in turn) end with the helper:
// left alone they notice only in their own time that the helper is gone,
// seconds later, or never while a page's script keeps them busy.

namespace tarn::platform::gtk {

// Makes this process the one that adopts its descendants whose parent ends
// first, so that none of them slips out of reach. Call before anything is
// started.
void KeepDescendantsInReach();

// Kills every descendant of this process and waits, for a bounded time,
// until none is left running (also one started or orphaned meanwhile).
// Safe from any thread.
void EndDescendants();

}  // namespace tarn::platform::gtk
