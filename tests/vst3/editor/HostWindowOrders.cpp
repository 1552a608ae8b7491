#include "tests/vst3/editor/HostWindowOrders.h"

namespace tarn::test {

namespace {

void Sync(HostWindowRig& rig) { XSync(rig.display, False); }

void UnmapParent(HostWindowRig& rig) {
  XUnmapWindow(rig.display, rig.parent);
  Sync(rig);
}
void MapParent(HostWindowRig& rig) {
  XMapWindow(rig.display, rig.parent);
  Sync(rig);
}
void UnmapTop(HostWindowRig& rig) {
  XUnmapWindow(rig.display, rig.top);
  Sync(rig);
}
void MapTop(HostWindowRig& rig) {
  XMapWindow(rig.display, rig.top);
  Sync(rig);
}

HostStep At(Moment at, std::function<void(HostWindowRig&)> act) { return {at, std::move(act)}; }
HostStep Pump(Moment at, int ms) {
  return {at, [ms](HostWindowRig& rig) { rig.pump(ms); }};
}
HostStep Resize(Moment at, int width, int height) {
  return {at, [width, height](HostWindowRig& rig) { rig.resize(width, height); }};
}

// A top-level window with room for the editor's window 20 pixels in (sized
// by the editor's window: the host's own top may not have taken its last
// size from the window manager yet).
Window MakeTop(HostWindowRig& rig) {
  XWindowAttributes attributes;
  XGetWindowAttributes(rig.display, rig.parent, &attributes);
  const Window made = XCreateSimpleWindow(rig.display, DefaultRootWindow(rig.display), 0, 0,
                                          static_cast<unsigned>(attributes.width + 40),
                                          static_cast<unsigned>(attributes.height + 40), 0, 0, 0x404040);
  rig.made.push_back(made);
  return made;
}

// The editor's window moved into another top-level window of the host (a
// host that moves a plug-in's view between its windows).
void MoveParentToAnotherTop(HostWindowRig& rig) {
  const Window other = MakeTop(rig);
  XMapWindow(rig.display, other);
  XReparentWindow(rig.display, rig.parent, other, 20, 20);
  Sync(rig);
}

// A host that hides what lies in the editor's window itself (the helper's
// window), and shows it again.
void HideSubwindows(HostWindowRig& rig) {
  XUnmapSubwindows(rig.display, rig.parent);
  Sync(rig);
}
void ShowSubwindows(HostWindowRig& rig) {
  XMapSubwindows(rig.display, rig.parent);
  Sync(rig);
}

int IgnoreError(Display*, XErrorEvent*) { return 0; }

}  // namespace

const std::vector<HostOrder>& HostWindowOrders() {
  using M = Moment;
  static const std::vector<HostOrder> orders = {
      {"AlreadyInSight", {}},
      {"UnmappedUntilEmbedded", {At(M::kBeforeAttach, UnmapParent), At(M::kOnceEmbedded, MapParent)}},
      {"UnmappedUntilTheHelperStarts", {At(M::kBeforeAttach, UnmapParent), At(M::kRightAfterAttach, MapParent)}},
      {"UnmappedOnceEmbeddedMappedLater",
       {At(M::kOnceEmbedded, UnmapParent), Pump(M::kOnceEmbedded, 300), At(M::kOnceEmbedded, MapParent)}},
      {"MappedUnmappedMappedInABurst",
       {At(M::kBeforeAttach, UnmapParent), At(M::kOnceEmbedded, MapParent), At(M::kOnceEmbedded, UnmapParent),
        At(M::kOnceEmbedded, MapParent)}},
      // The host's top-level window hidden (the window manager takes it out
      // of its frame) and shown (a new frame) around the embedding.
      {"HostWindowHiddenUntilEmbedded", {At(M::kBeforeAttach, UnmapTop), At(M::kOnceEmbedded, MapTop)}},
      {"HostWindowHiddenUntilTheHelperStarts", {At(M::kBeforeAttach, UnmapTop), At(M::kRightAfterAttach, MapTop)}},
      {"HostWindowHiddenAndShownInABurst",
       {At(M::kOnceEmbedded, UnmapTop), Pump(M::kOnceEmbedded, 20), At(M::kOnceEmbedded, MapTop),
        At(M::kOnceEmbedded, UnmapTop), Pump(M::kOnceEmbedded, 20), At(M::kOnceEmbedded, MapTop)}},
      {"ResizedBeforeThePageLoaded", {Resize(M::kOnceEmbedded, 1600, 1000)}, 1600, 1000},
      {"ResizedWhileUnmappedThenMapped",
       {At(M::kBeforeAttach, UnmapParent), Resize(M::kOnceEmbedded, 1500, 950), At(M::kOnceEmbedded, MapParent)},
       1500,
       950},
      {"ResizedBeforeAttachWhileHidden",
       {At(M::kBeforeAttach, UnmapTop), Resize(M::kBeforeAttach, 1300, 800), At(M::kRightAfterAttach, MapTop)},
       1300,
       800},
      {"MovedIntoAnotherTopOnceEmbedded", {At(M::kOnceEmbedded, MoveParentToAnotherTop)}},
      {"EditorWindowItselfHiddenAndShown",
       {At(M::kOnceEmbedded, HideSubwindows), Pump(M::kOnceEmbedded, 200), At(M::kOnceEmbedded, ShowSubwindows)}},
  };
  return orders;
}

void RunSteps(const HostOrder& order, Moment at, HostWindowRig& rig) {
  for (const HostStep& step : order.steps) {
    if (step.at == at) step.act(rig);
  }
}

void IgnoreXErrors() { XSetErrorHandler(&IgnoreError); }

}  // namespace tarn::test
