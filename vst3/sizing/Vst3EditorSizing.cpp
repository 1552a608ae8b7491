/*
 * Keeps the editor's logical size, converts it to the host window's physical pixels and decides
 * when to ask the host for another size. OpenWindow arms flags in mState. PollHostWindowSize reads
 * the client size and calls OnParentWindowResize only when the size changed or a reopen is
 * pending. That method runs the screen check, the first-attach check and the reopen check in turn,
 * and only then takes the window's size as the stored one. Every host request goes through
 * EditorResize, which sends it only when the target differs from mEditorSize.
 */
#include "vst3/sizing/Vst3EditorSizing.h"

#include <algorithm>
#include <cstdlib>

#include "core/base/Log.h"
#include "editor/bridge/EditorWindowState.h"
#include "editor/bridge/ResizeRequest.h"

namespace tarn::vst3 {

namespace {

using platform::PixelSize;

// True when a and b differ by at most tolerance; for example, Near(1422, 1420, 4) is true. It
// absorbs the rounding hosts apply to sizes.
bool Near(int a, int b, int tolerance) { return std::abs(a - b) <= tolerance; }


}  // namespace

Vst3EditorSizing::Vst3EditorSizing(const platform::NativeWindows& windows, EditorSizingHost& host)
    : mWindows(windows), mHost(host) {}

// Each side is clamped to its minimum and kMaxSize, and the size is marked as stored, so a later
// HoldDefaultSize no longer replaces it.
void Vst3EditorSizing::SeedStoredSize(int width, int height) {
  width = std::clamp(width, kMinWidth, kMaxSize);
  height = std::clamp(height, kMinHeight, kMaxSize);
  mState.storedLogicalWidth = width;
  mState.storedLogicalHeight = height;
  mState.hasStoredSize = true;
  mEditorSize = {width, height};
}

// mDefaultSize is always updated, but the stored and reported sizes follow it only while no stored
// size exists.
void Vst3EditorSizing::HoldDefaultSize(int width, int height) {
  mDefaultSize = {std::clamp(width, kMinWidth, kMaxSize), std::clamp(height, kMinHeight, kMaxSize)};
  if (mState.hasStoredSize) return;
  mState.storedLogicalWidth = mDefaultSize.width;
  mState.storedLogicalHeight = mDefaultSize.height;
  mEditorSize = mDefaultSize;
}

// Clearing hasStoredSize makes the next OpenWindow record reopenHadSize as false, so the reopen is
// treated as one without a size of its own.
void Vst3EditorSizing::ResetAfterStateLoad() {
  mEditorSize = mDefaultSize;
  mState.storedLogicalWidth = mDefaultSize.width;
  mState.storedLogicalHeight = mDefaultSize.height;
  mState.hasStoredSize = false;
}

// webViewOpened only changes the log line. With a stored size the first-attach check is marked
// done, leaving the reopen check to compare against that size.
void Vst3EditorSizing::OpenWindow(platform::NativeWindow parent, bool webViewOpened) {
  mEditorSize = {mState.storedLogicalWidth, mState.storedLogicalHeight};
  mParent = parent;
  mState.reopenPending = true;
  mState.reopenHadSize = mState.hasStoredSize;
  mState.screenCheckPending = true;
  if (mState.hasStoredSize) mState.hostAttachChecked = true;
  // Zeroing the last client size and scale means the first poll can never match them and be
  // skipped as unchanged.
  mState.lastClientWidth = 0;
  mState.lastClientHeight = 0;
  mState.lastScale = 0.0f;
  Log("OpenWindow: hwnd=%p, editor=%dx%d, result=%p", platform::AsPointer(parent), mEditorSize.width,
      mEditorSize.height, webViewOpened ? platform::AsPointer(parent) : nullptr);
  mHost.SetWebViewBounds(mEditorSize.width, mEditorSize.height);
}

void Vst3EditorSizing::CloseWindow() {
  std::optional<PixelSize> finalLogical;
  if (mParent != platform::kNoWindow) {
    const std::optional<PixelSize> client = mWindows.ClientSize(mParent);
    if (client && client->width > 0 && client->height > 0) {
      const float s = mWindows.Scale(mParent);
      // Truncating division by the scale; for example, 2130x1350 physical at scale 1.5 gives
      // 1420x900. A window that is missing or empty passes nothing.
      finalLogical = PixelSize{static_cast<int>(static_cast<float>(client->width) / s),
                               static_cast<int>(static_cast<float>(client->height) / s)};
    }
  }
  mHost.FinishWindowState(finalLogical);
  // After FinishWindowState the view reports the stored logical size again. The reopen and
  // deferred flags are cleared so that a later attach starts fresh.
  mEditorSize = {mState.storedLogicalWidth, mState.storedLogicalHeight};
  mState.reopenHadSize = false;
  mState.reopenPending = false;
  mState.deferredHostResize = false;
  mParent = platform::kNoWindow;
}

// Before an attach, the size is recorded as the pre-attach size that the reopen check's 1.5x test
// uses.
void Vst3EditorSizing::ForwardHostResize(int width, int height) {
  // Once attached, the window's own size is what counts: the next poll.
  if (mParent == platform::kNoWindow) OnParentWindowResize(width, height);
}

void Vst3EditorSizing::PollHostWindowSize() {
  if (mParent == platform::kNoWindow) return;
  const std::optional<PixelSize> client = mWindows.ClientSize(mParent);
  if (!client || client->width <= 0 || client->height <= 0) return;
  const float s = mWindows.Scale(mParent);
  // Skipped when the client size and scale equal those of the last plain resize, unless a reopen
  // is pending. For example, an unchanged 1420x900 at scale 1 returns here on every idle tick.
  if (!mState.reopenPending && client->width == mState.lastClientWidth &&
      client->height == mState.lastClientHeight && s == mState.lastScale) {
    return;
  }
  OnParentWindowResize(client->width, client->height);
}

void Vst3EditorSizing::OnParentWindowResize(int width, int height) {
  Log("OnParentWindowResize: arg=%dx%d, mNativeParent=%p", width, height, platform::AsPointer(mParent));
  // Before an attach, only a positive size is recorded. After an attach, the width and height
  // arguments are only logged; the client size read below is what counts.
  if (mParent == platform::kNoWindow) {
    if (width > 0 && height > 0) {
      mState.preAttachPending = true;
      mState.preAttachWidth = width;
      mState.preAttachHeight = height;
    }
    Log("OnParentWindowResize[VST3]: ignoring pre-attach resize %dx%d", width, height);
    return;
  }
  const float s = mWindows.Scale(mParent);
  // A client size that cannot be read becomes 0x0, and the check below then ignores it.
  const PixelSize client = mWindows.ClientSize(mParent).value_or(PixelSize{});
  const int cw = client.width;
  const int ch = client.height;
  if (cw <= 0 || ch <= 0) {
    Log("OnParentWindowResize: ignoring empty client=%dx%d", cw, ch);
    return;
  }

  // The host opened the window at a stored size larger than the work area
  // of its monitor (held before to the whole screen, which may span more
  // monitors, or kept from a larger one): the editor asks for the size
  // within the work area instead, and keeps it.
  if (mState.screenCheckPending) {
    if (const std::optional<PixelSize> room = mWindows.LargestClientSize(mParent)) {
      // The flag is cleared only once the work area can be read, so the check repeats on later
      // calls until then.
      mState.screenCheckPending = false;
      const PixelSize stored{mState.storedLogicalWidth, mState.storedLogicalHeight};
      const PixelSize shown{editor::ToLogical(cw, s), editor::ToLogical(ch, s)};
      const PixelSize fitted = editor::FitToScreen(stored, *room, s);
      if (fitted != stored || cw > room->width || ch > room->height) {
        // When the stored size fits but the window itself is larger than the work area, the size
        // currently shown is fitted instead.
        const PixelSize target = fitted != stored ? fitted : editor::FitToScreen(shown, *room, s);
        Log("OnParentWindowResize[VST3]: the editor size %dx%d does not fit the screen (%dx%d phys), asking for "
            "%dx%d",
            stored.width, stored.height, room->width, room->height, target.width, target.height);
        mState.storedLogicalWidth = target.width;
        mState.storedLogicalHeight = target.height;
        mState.hasStoredSize = true;
        // The fitted size is stored before the request, so the reopen check and the later plain
        // resize compare against it.
        EditorResize(editor::ToPhysical(target.width, s), editor::ToPhysical(target.height, s));
        return;
      }
    }
  }

  // A first attach on a scaled display, with no size of our own: hosts that
  // take the reported size (the default, held to the screen) as physical
  // pixels open the editor too small.
  if (!mState.hostAttachChecked && !mState.reopenHadSize && s != 1.0f) {
    // Runs at most once per object, because the flag is never cleared. It runs only when the
    // editor opened without a stored size and the scale is not 1.
    mState.hostAttachChecked = true;
    const int tw = editor::ToPhysical(mDefaultSize.width, s);
    const int th = editor::ToPhysical(mDefaultSize.height, s);
    const bool defaultAsPhys = Near(cw, mDefaultSize.width, 4) && Near(ch, mDefaultSize.height, 4);
    const double lw = cw / static_cast<double>(s);
    const double lh = ch / static_cast<double>(s);
    // The -1 lets a logical size that falls one pixel under the minimum through division pass as
    // not shrunk.
    const bool shrunkBelowMin = lw < kMinWidth - 1 || lh < kMinHeight - 1;
    const bool minAsPhys =
        Near(cw, editor::ToPhysical(kMinWidth, s), 4) && Near(ch, editor::ToPhysical(kMinHeight, s), 4);
    if (defaultAsPhys || shrunkBelowMin || minAsPhys) {
      Log("OnParentWindowResize[VST3]: host attached at %dx%d phys (logical=%.0fx%.0f, scale=%.2f, "
          "default-as-phys=%d, shrunk-below-min=%d, min-as-phys=%d), correcting to %dx%d phys",
          cw, ch, lw, lh, static_cast<double>(s), defaultAsPhys ? 1 : 0, shrunkBelowMin ? 1 : 0, minAsPhys ? 1 : 0,
          tw, th);
      EditorResize(tw, th);
      return;
    }
  }

  // A reopened editor whose host window does not have the size stored for
  // it (or a host that came up at 1.5 times the default at scale 1, i.e.
  // scaled our size by a DPI it does not use).
  if (mState.reopenPending) {
    const bool hadSize = mState.reopenHadSize;
    // Both flags are cleared before deciding, so the reopen check runs at most once per open;
    // later polls reach the plain resize.
    mState.reopenPending = false;
    mState.reopenHadSize = false;
    bool compare = hadSize;
    // Without any stored size at scale 1, the comparison runs only when the host seems to have
    // scaled the default by 1.5. That holds when a pre-attach size lies within 8 pixels, or the
    // client lies within 24 pixels, of the default times 1.5.
    if (!hadSize && !mState.hasStoredSize && s == 1.0f) {
      const int scaledW = editor::ToPhysical(mDefaultSize.width, 1.5f);
      const int scaledH = editor::ToPhysical(mDefaultSize.height, 1.5f);
      compare = (mState.preAttachPending && Near(mState.preAttachWidth, scaledW, 8) &&
                 Near(mState.preAttachHeight, scaledH, 8)) ||
                (Near(cw, scaledW, 24) && Near(ch, scaledH, 24));
    }
    if (compare) {
      const int tw = editor::ToPhysical(mState.storedLogicalWidth, s);
      const int th = editor::ToPhysical(mState.storedLogicalHeight, s);
      if (!Near(cw, tw, 4) || !Near(ch, th, 4)) {
        Log("OnParentWindowResize[VST3]: correcting reopened size %dx%d phys -> %dx%d phys (logical=%dx%d, DPI "
            "%.2f)",
            cw, ch, tw, th, mState.storedLogicalWidth, mState.storedLogicalHeight, static_cast<double>(s));
        // The correction is also kept as deferred, so that ApplyDeferredHostResize asks for it
        // again. mEditorSize is first set to the current client size, so EditorResize sees a
        // difference and sends the request.
        mState.deferredHostResize = true;
        mState.deferredWidth = tw;
        mState.deferredHeight = th;
        mEditorSize = {cw, ch};
        EditorResize(tw, th);
        return;
      }
    }
  }

  // A plain resize: the editor takes whatever the host window has.
  const int lw = static_cast<int>(static_cast<float>(cw) / s);
  const int lh = static_cast<int>(static_cast<float>(ch) / s);
  Log("OnParentWindowResize: arg=%dx%d, client=%dx%d phys, logical=%dx%d (DPI %.2f)", width, height, cw, ch, lw, lh,
      static_cast<double>(s));
  mHost.NoteEditorSize(lw, lh);
  mHost.SetWebViewBounds(lw, lh);
  // Recording the scale and client size lets later polls skip a window that has not changed.
  mState.lastScale = s;
  mState.storedLogicalWidth = lw;
  mState.storedLogicalHeight = lh;
  mState.hasStoredSize = true;
  mState.lastClientWidth = cw;
  mState.lastClientHeight = ch;
  // While attached, mEditorSize holds physical pixels, which is what getSize reports.
  mEditorSize = {cw, ch};
}

bool Vst3EditorSizing::ConstrainEditorResize(int& width, int& height) const {
  const int w = width;
  const int h = height;
  // Without a parent the scale is taken as 1, so the logical limits apply directly as physical
  // ones.
  const float s = mParent != platform::kNoWindow ? mWindows.Scale(mParent) : 1.0f;
  if (s != 1.0f) {
    // At other scales the limits are first converted to physical pixels, so kMaxSize becomes
    // ToPhysical(kMaxSize, s).
    width = std::min(std::max(width, editor::ToPhysical(kMinWidth, s)), editor::ToPhysical(kMaxSize, s));
    height = std::min(std::max(height, editor::ToPhysical(kMinHeight, s)), editor::ToPhysical(kMaxSize, s));
  } else {
    width = std::clamp(width, kMinWidth, kMaxSize);
    height = std::clamp(height, kMinHeight, kMaxSize);
  }
  // True only when neither value had to be changed.
  return width == w && height == h;
}

bool Vst3EditorSizing::ResizeEditor(std::span<const uint8_t> payload) {
  const auto requested = editor::ReadResizeRequest(payload);
  // False when ReadResizeRequest cannot read the payload; otherwise the result of the two-number
  // overload, which returns true.
  return requested && ResizeEditor(requested->width, requested->height);
}

bool Vst3EditorSizing::ResizeEditor(int width, int height) {
  int w = std::clamp<int>(width, kMinWidth, kMaxSize);
  int h = std::clamp<int>(height, kMinHeight, kMaxSize);
  // Never more than the screen can show: hosts have crashed painting a
  // window far larger.
  if (mParent != platform::kNoWindow) {
    if (const std::optional<PixelSize> room = mWindows.LargestClientSize(mParent)) {
      const PixelSize held = editor::FitToScreen({w, h}, *room, mWindows.Scale(mParent));
      w = held.width;
      h = held.height;
    }
  }
  mState.storedLogicalWidth = w;
  mState.storedLogicalHeight = h;
  mState.hasStoredSize = true;
  // Without a parent no scale applies, so the logical size is also the size sent to the host.
  int tw = w;
  int th = h;
  if (mParent != platform::kNoWindow) {
    const float s = mWindows.Scale(mParent);
    tw = editor::ToPhysical(w, s);
    th = editor::ToPhysical(h, s);
  }
  Log("OnMessage[ResizeEditor]: logical=%dx%d, toHost=%dx%d, current=%dx%d", w, h, tw, th, mEditorSize.width,
      mEditorSize.height);
  // A target equal to the size the view already reports is accepted without a request and without
  // a size watch.
  if (PixelSize{tw, th} == mEditorSize) return true;
  EditorResize(tw, th);
  Log("OnMessage[ResizeEditor]: after EditorResize, current=%dx%d", mEditorSize.width, mEditorSize.height);
  // Only a real change reaches this point, so EditorResize has sent the request, and the window
  // state then follows the window for a while.
  mHost.StartEditorSizeWatch();
  return true;
}

void Vst3EditorSizing::OnWebContentLoaded() {
  // The editor bridge logs the load itself.
  PollHostWindowSize();
}

void Vst3EditorSizing::ApplyDeferredHostResize() {
  if (!mState.deferredHostResize) return;
  // The flag is cleared first, so each deferred correction is asked for at most once here.
  mState.deferredHostResize = false;
  Log("OnWebContentLoaded[VST3]: deferred host resize to %dx%d phys", mState.deferredWidth, mState.deferredHeight);
  // Asked again whenever the target differs from what the window really has.
  if (mParent != platform::kNoWindow) {
    const std::optional<PixelSize> client = mWindows.ClientSize(mParent);
    // If the client size cannot be read, the comparison in EditorResize uses the last reported
    // size instead.
    if (client && client->width > 0 && client->height > 0) mEditorSize = *client;
  }
  EditorResize(mState.deferredWidth, mState.deferredHeight);
}

// The only caller of RequestHostResize. mEditorSize takes the target even when no request is sent,
// so getSize reports the target at once.
void Vst3EditorSizing::EditorResize(int width, int height) {
  if (PixelSize{width, height} != mEditorSize) mHost.RequestHostResize(width, height);
  mEditorSize = {width, height};
}

}  // namespace tarn::vst3
