#pragma once
// Copy and paste of the effect chain in the real editor page, checked on
// the X clipboard as any other application sees it: the copied chain is
// there once the page shows "copied", and a chain another application
// put there is pasted into the plug-in. Shared by the editor's windows.
//
// The page waits 1500 ms for the plug-in's answer to a copy or a paste and
// then says the copy or paste failed: that deadline is the page's own, and
// a loaded machine may answer later. So a click whose answer the page gave
// up on may be made again, but only then: its answer must still come within
// the tests' give-up bound and be right (the copy done, the clipboard's
// text), and an answer that is wrong, or a page that gives up on an answer
// it had in time, fails at once. Each answer's time is printed beside the
// page's deadline.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/plugin/Tarnwick.h"
#include "tests/platform/gtk/ExternalClipboard.h"
#include "tests/support/LoadedMachine.h"

namespace tarn::test {

struct PageDriver {
  std::function<std::string(const std::string& script)> evaluate;
  std::function<bool(std::function<bool()> done, int timeoutMs)> waitFor;
  // One turn of the window's loop.
  std::function<void()> pump;
};

// Clicks the page's element; the script just before, in the same turn of
// the page's loop.
inline std::string ClickInPage(PageDriver& page, const std::string& testId, const std::string& justBefore = "") {
  return page.evaluate("(function(){const b = document.querySelector('[data-testid=\"" + testId +
                       "\"]'); if (!b) return 'missing'; " + justBefore + "; b.click(); return 'clicked';})()");
}

// How long the page waits for the plug-in's answer to a clipboard read or
// write before it says the copy or paste failed.
inline constexpr double kPageClipboardDeadlineMs = 1500.0;

// Records in the page, on the page's clock, when each copy or paste asked
// the plug-in and when and what the plug-in answered: the text of a read,
// the status of a write.
inline std::string WatchClipboardTrips(PageDriver& page) {
  return page.evaluate(
      "(function(){ if (window.__clipboardTrips) return 'watching';"
      " const trips = window.__clipboardTrips = {read: {asked: [], answers: []}, write: {asked: [], answers: []}};"
      " const text = (payload) => new TextDecoder().decode(Uint8Array.from(atob(payload || ''), c => c.charCodeAt(0)));"
      " const delivered = window.SAMFD;"
      " window.SAMFD = (tag, size, payload) => {"
      "   const at = performance.now();"
      "   if (Number(tag) === 217) trips.read.answers.push({at, said: text(payload)});"
      "   if (Number(tag) === 203) { try { const result = JSON.parse(text(payload));"
      "     if (result.operation === 'clipboardWrite') trips.write.answers.push({at, said: String(result.status)});"
      "   } catch (e) {} }"
      "   delivered(tag, size, payload); };"
      " return 'watching'; })()");
}

// One click that asks the plug-in through the page: a read or a write.
struct ClipboardTrip {
  const char* what;    // in the figures: "copy" or "paste"
  const char* kind;    // "read" or "write", as WatchClipboardTrips keeps them
  const char* button;  // the page's button
  // The page's own words when it gave up waiting for the answer.
  const char* gaveUpText;
  // The answer that is right.
  std::string rightAnswer;
  std::function<bool()> done;
  // What the page shows when it took a wrong answer; empty when it does not.
  std::function<std::string()> fault;
};

// Clicks the trip's button until it is done, keeping each answer's time
// after its click in took (ms); true once done. Fails the test when an
// answer is wrong or never comes, or when the page gave up on an answer it
// had in time.
inline bool ClickUntilDone(PageDriver& page, const ClipboardTrip& trip, std::vector<double>& took) {
  using Clock = std::chrono::steady_clock;
  const std::string trips = std::string("window.__clipboardTrips.") + trip.kind;
  const auto count = [&](const char* list) {
    return std::stoul(page.evaluate("String(" + trips + "." + list + ".length)"));
  };
  const auto dialogText = [&] {
    return page.evaluate(
        "(function(){const d = document.querySelector('[data-testid=\"global-dialog\"]');"
        " return d ? d.textContent : '';})()");
  };
  const auto gaveUp = [&] { return dialogText().find(trip.gaveUpText) != std::string::npos; };
  const auto shows = [&] {
    return page.evaluate("JSON.stringify({states: window.__chainStates, dialog: (document.querySelector("
                         "'[data-testid=\"global-dialog\"]') || {}).textContent || ''})");
  };
  const int giveUpMs = static_cast<int>(std::chrono::milliseconds(kGiveUp).count());
  // The answer to click number i: its time kept; true when it is right.
  const auto answerTo = [&](std::size_t i) {
    const std::string at = std::to_string(i);
    took.push_back(std::stod(page.evaluate("String(" + trips + ".answers[" + at + "].at - " + trips + ".asked[" +
                                           at + "])")));
    const std::string said = page.evaluate(trips + ".answers[" + at + "].said");
    EXPECT_EQ(said, trip.rightAnswer) << "the plug-in's answer to a " << trip.kind << " was wrong (after "
                                      << static_cast<long>(took.back()) << " ms)";
    return said == trip.rightAnswer;
  };
  const auto firstClick = Clock::now();
  while (true) {
    const std::size_t click = count("asked");
    // The time is taken just before the click: the page asks the plug-in
    // in the click's own handler.
    if (ClickInPage(page, trip.button, trips + ".asked.push(performance.now())") != "clicked" ||
        count("asked") != click + 1) {
      ADD_FAILURE() << "the page's " << trip.button << " could not be clicked; the page showed " << shows();
      return false;
    }
    std::string fault;
    const bool settled = page.waitFor(
        [&] {
          fault = trip.fault ? trip.fault() : "";
          return trip.done() || !fault.empty() || gaveUp();
        },
        giveUpMs);
    const bool answered = count("answers") > click;
    if (answered && !answerTo(click)) return false;
    if (!settled) {
      ADD_FAILURE() << "the " << trip.kind << " did not end within " << giveUpMs << " ms ("
                    << (answered ? "answered" : "no answer") << "); the page showed " << shows();
      return false;
    }
    if (!fault.empty()) {
      ADD_FAILURE() << "the page showed " << fault << " after the " << trip.kind;
      return false;
    }
    if (trip.done()) return true;

    // The page gave up on the answer and said so: that permits another
    // click once the answer has come, late but right.
    if (answered) {
      if (took.back() < kPageClipboardDeadlineMs) {
        ADD_FAILURE() << "the page said \"" << dialogText() << "\" although the answer came in time ("
                      << static_cast<long>(took.back()) << " ms)";
        return false;
      }
    } else if (!page.waitFor([&] { return count("answers") > click; }, giveUpMs)) {
      ADD_FAILURE() << "the " << trip.kind << "'s answer never came; the page showed " << shows();
      return false;
    } else if (!answerTo(click)) {
      return false;
    }
    if (Clock::now() - firstClick > kGiveUp) {
      ADD_FAILURE() << "every " << trip.kind << " for " << giveUpMs << " ms was answered past the page's deadline";
      return false;
    }
    const bool closed = page.evaluate(
                            "(function(){const d = document.querySelector('[data-testid=\"global-dialog\"]');"
                            " const b = d && d.querySelector('button'); if (!b) return 'missing'; b.click();"
                            " return 'closed';})()") == "closed" &&
                        page.waitFor([&] { return dialogText().empty(); }, giveUpMs);
    if (!closed) {
      ADD_FAILURE() << "the page's dialog stayed: " << shows();
      return false;
    }
  }
}

// ClickUntilDone, its answers' times printed beside the page's deadline.
inline bool ClickThroughThePlugin(PageDriver& page, const ClipboardTrip& trip, const char* editor) {
  std::vector<double> took;
  const bool done = ClickUntilDone(page, trip, took);
  std::string times;
  for (double ms : took) times += (times.empty() ? "" : ", ") + std::to_string(static_cast<long>(ms + 0.5));
  times = times.empty() ? "no answer" : "answered " + times + " ms after the click";
  std::printf("[ figures  ] %s, %s: %s (aim: within the page's deadline of %.0f ms)\n", editor, trip.what,
              times.c_str(), kPageClipboardDeadlineMs);
  return done;
}

// Call with the page showing the plug-in's state; editor names the window
// in the printed figures.
inline void CheckChainCopyAndPasteThroughTheSystemClipboard(PageDriver& page, Tarnwick& plug, const char* editor) {
  constexpr int kFirstSlotBypass = 153;
  const int giveUpMs = static_cast<int>(std::chrono::milliseconds(kGiveUp).count());
  const auto chainButtons = [&] {
    return page.evaluate("String(!!document.querySelector('[data-testid=\"chain-clipboard\"]'))") == "true";
  };
  ASSERT_TRUE(page.waitFor(chainButtons, giveUpMs))
      << "the page never showed the chain's copy and paste; it shows: "
      << page.evaluate("document.getElementById('splash').className + ' | ' + document.body.innerText.slice(0, 600)");
  // The chain's feedback holds only about a second: every state it shows is
  // recorded, so that a slow turn of the loop cannot miss one.
  ASSERT_EQ(page.evaluate("(function(){const box = document.querySelector('[data-testid=\"chain-clipboard\"]');"
                          "if (!box) return 'missing'; window.__chainStates = [];"
                          "new MutationObserver(() => window.__chainStates.push(box.dataset.state))"
                          ".observe(box, {attributes: true, attributeFilter: ['data-state']}); return 'watching';})()"),
            "watching");
  ASSERT_EQ(WatchClipboardTrips(page), "watching");
  const auto showed = [&](const std::string& state) {
    return page.evaluate("String((window.__chainStates || []).includes('" + state + "'))") == "true";
  };
  const auto shown = [&](const std::string& state) {
    return page.waitFor([&] { return showed(state); }, giveUpMs);
  };

  ASSERT_TRUE(ClickThroughThePlugin(page,
                                    {"copy", "write", "chain-copy", "Failed to write to the clipboard.", "ok",
                                     [&] { return showed("copied"); }, {}},
                                    editor));
  const std::optional<std::string> copied = ExternalClipboard::Read(page.pump);
  ASSERT_TRUE(copied.has_value()) << "no text on the X clipboard";
  const nlohmann::json chain = nlohmann::json::parse(*copied, nullptr, false);
  ASSERT_TRUE(chain.is_object()) << *copied;
  ASSERT_TRUE(chain.contains("slots") && chain["slots"].is_array() && chain["slots"].size() == 5) << *copied;
  const bool bypassed = plug.Params().At(kFirstSlotBypass).Normalized() >= 0.5;
  EXPECT_EQ(chain["slots"][0].value("bypass", !bypassed), bypassed) << *copied;

  // Another application copies the chain with the first slot's bypass
  // turned over; the page's paste reads it from there.
  nlohmann::json changed = chain;
  changed["slots"][0]["bypass"] = !bypassed;
  ExternalClipboard other;
  const std::string offered = changed.dump(2);
  ASSERT_TRUE(other.Offer(offered)) << "xclip could not be started";
  ASSERT_TRUE(page.waitFor([&] { return ExternalClipboard::Read(page.pump, 5000) == offered; }, 60000))
      << "the other application never held the clipboard";
  ASSERT_TRUE(ClickThroughThePlugin(
      page,
      {"paste", "read", "chain-paste", "Failed to read the clipboard.", offered,
       [&] { return (plug.Params().At(kFirstSlotBypass).Normalized() >= 0.5) != bypassed; },
       [&] { return showed("rejected") ? std::string("the pasted text refused") : std::string(); }},
      editor));
  EXPECT_TRUE(shown("pasted"));
}

}  // namespace tarn::test
