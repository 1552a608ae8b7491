#pragma once
// Copy and paste of the effect chain in the real editor page, checked on
// the X clipboard as any other application sees it: the copied chain is
// there once the page shows "copied", and a chain another application
// put there is pasted into the plug-in. Shared by the editor's windows.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "core/plugin/Tarnwick.h"
#include "tests/platform/gtk/ExternalClipboard.h"

namespace tarn::test {

struct PageDriver {
  std::function<std::string(const std::string& script)> evaluate;
  std::function<bool(std::function<bool()> done, int timeoutMs)> waitFor;
  // One turn of the window's loop.
  std::function<void()> pump;
};

inline std::string ClickInPage(PageDriver& page, const std::string& testId) {
  return page.evaluate("(function(){const b = document.querySelector('[data-testid=\"" + testId +
                       "\"]'); if (!b) return 'missing'; b.click(); return 'clicked';})()");
}

// Call with the page showing the plug-in's state.
inline void CheckChainCopyAndPasteThroughTheSystemClipboard(PageDriver& page, Tarnwick& plug) {
  constexpr int kFirstSlotBypass = 153;
  // The chain's feedback holds only about a second: every state it shows is
  // recorded, so that a slow turn of the loop cannot miss one.
  ASSERT_EQ(page.evaluate("(function(){const box = document.querySelector('[data-testid=\"chain-clipboard\"]');"
                          "if (!box) return 'missing'; window.__chainStates = [];"
                          "new MutationObserver(() => window.__chainStates.push(box.dataset.state))"
                          ".observe(box, {attributes: true, attributeFilter: ['data-state']}); return 'watching';})()"),
            "watching");
  const auto shown = [&](const std::string& state) {
    return page.waitFor(
        [&] { return page.evaluate("String((window.__chainStates || []).includes('" + state + "'))") == "true"; },
        60000);
  };

  ASSERT_EQ(ClickInPage(page, "chain-copy"), "clicked");
  ASSERT_TRUE(shown("copied")) << "the page never showed the copy as done";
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
  ASSERT_EQ(ClickInPage(page, "chain-paste"), "clicked");
  // The page gives up on a clipboard read after 1500 ms and says so in a
  // dialog; a failure tells that apart from a text it refused.
  EXPECT_TRUE(page.waitFor(
      [&] { return (plug.Params().At(kFirstSlotBypass).Normalized() >= 0.5) != bypassed; }, 60000))
      << "the pasted chain did not reach the plug-in; the page showed "
      << page.evaluate("JSON.stringify({states: window.__chainStates, dialog: (document.querySelector("
                       "'[data-testid=\"global-dialog\"]') || {}).textContent || ''})");
  EXPECT_TRUE(shown("pasted"));
}

}  // namespace tarn::test
