/*
 * Acts as a small reparenting window manager on its own X connection. The constructor claims
 * substructure redirection on the root and publishes EWMH properties, giving up quietly when
 * another client already holds the redirect. Serve drains the queue through Handle. Handle frames
 * windows that ask to be mapped via Manage, passes configure requests on, and drops a frame when
 * its window is unmapped or destroyed. mFrames, from client window to frame, is the state all of
 * these share; the destructor uses it to put every framed window back on the root.
 */
#include "tests/vst3/editor/PretendWindowManager.h"

#include <X11/Xatom.h>

#include <cstring>

namespace tarn::test {

namespace {

// Set only by NoteRefusal while the constructor waits on XSync for the redirect request's answer.
bool sRedirectRefused = false;

int NoteRefusal(Display*, XErrorEvent* error) {
  // The X server gives BadAccess when another client already selected SubstructureRedirect on the
  // root.
  if (error->error_code == BadAccess) sRedirectRefused = true;
  return 0;
}

// Windows of other clients may be gone by the time we ask about them.
int IgnoreErrors(Display*, XErrorEvent*) { return 0; }

constexpr int kBorder = 4;  // the frame's edge around its window
constexpr int kTitle = 24;  // and its title bar

}  // namespace

PretendWindowManager::PretendWindowManager() : mDisplay(XOpenDisplay(nullptr)) {
  if (mDisplay == nullptr) return;
  const Window root = DefaultRootWindow(mDisplay);
  sRedirectRefused = false;
  // The handler is swapped only around a synced request, so the error arrives while NoteRefusal is
  // installed.
  XErrorHandler previous = XSetErrorHandler(&NoteRefusal);
  XSelectInput(mDisplay, root, SubstructureRedirectMask | SubstructureNotifyMask);
  XSync(mDisplay, False);
  XSetErrorHandler(previous);
  // mRunning stays false, so Serve does nothing and the destructor only closes the connection.
  if (sRedirectRefused) return;

  // What a compositing manager announces: the check window that names it,
  // frame sync and the hidden state.
  mCheck = XCreateSimpleWindow(mDisplay, root, -10, -10, 1, 1, 0, 0, 0);
  const Atom checkAtom = XInternAtom(mDisplay, "_NET_SUPPORTING_WM_CHECK", False);
  // The check property goes on both the root and the check window, each pointing at the check
  // window.
  for (Window on : {root, mCheck}) {
    XChangeProperty(mDisplay, on, checkAtom, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&mCheck), 1);
  }
  const char* name = "Pretend WM";
  XChangeProperty(mDisplay, mCheck, XInternAtom(mDisplay, "_NET_WM_NAME", False),
                  XInternAtom(mDisplay, "UTF8_STRING", False), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(name), static_cast<int>(std::strlen(name)));
  // The atoms listed in _NET_SUPPORTED on the root.
  const Atom supported[] = {
      XInternAtom(mDisplay, "_NET_SUPPORTED", False),        XInternAtom(mDisplay, "_NET_SUPPORTING_WM_CHECK", False),
      XInternAtom(mDisplay, "_NET_WM_STATE", False),         XInternAtom(mDisplay, "_NET_WM_STATE_HIDDEN", False),
      XInternAtom(mDisplay, "_NET_WM_FRAME_DRAWN", False),   XInternAtom(mDisplay, "_NET_WM_FRAME_TIMINGS", False),
      XInternAtom(mDisplay, "_NET_WM_SYNC_REQUEST", False),
  };
  XChangeProperty(mDisplay, root, XInternAtom(mDisplay, "_NET_SUPPORTED", False), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(supported), static_cast<int>(std::size(supported)));
  XSync(mDisplay, False);
  mRunning = true;
}

PretendWindowManager::~PretendWindowManager() {
  if (mDisplay == nullptr) return;
  if (mRunning) {
    // Framed windows may already be gone, so errors are ignored while they are handed back.
    XErrorHandler previous = XSetErrorHandler(&IgnoreErrors);
    // The windows go back to the root as they were; the desktop forgets us.
    const Window root = DefaultRootWindow(mDisplay);
    // Each framed window goes back to the root at 0,0 before its frame is destroyed, so destroying
    // the frame does not take the window with it.
    for (const auto& [window, frame] : mFrames) {
      XReparentWindow(mDisplay, window, root, 0, 0);
      XDestroyWindow(mDisplay, frame);
    }
    XDeleteProperty(mDisplay, root, XInternAtom(mDisplay, "_NET_SUPPORTED", False));
    XDeleteProperty(mDisplay, root, XInternAtom(mDisplay, "_NET_SUPPORTING_WM_CHECK", False));
    XDestroyWindow(mDisplay, mCheck);
    XSync(mDisplay, False);
    XSetErrorHandler(previous);
  }
  // Runs whether or not the manager ever ran, since the connection opened either way.
  XCloseDisplay(mDisplay);
}

Steinberg::tresult PLUGIN_API PretendWindowManager::queryInterface(const Steinberg::TUID interfaceId, void** obj) {
  if (Steinberg::FUnknownPrivate::iidEqual(interfaceId, Steinberg::FUnknown::iid) ||
      Steinberg::FUnknownPrivate::iidEqual(interfaceId, Steinberg::Linux::IEventHandler::iid)) {
    *obj = static_cast<Steinberg::Linux::IEventHandler*>(this);
    return Steinberg::kResultOk;
  }
  *obj = nullptr;
  return Steinberg::kNoInterface;
}

Window PretendWindowManager::FrameOf(Window window) const {
  const auto found = mFrames.find(window);
  return found != mFrames.end() ? found->second : 0;
}

void PretendWindowManager::Serve() {
  if (!mRunning) return;
  XErrorHandler previous = XSetErrorHandler(&IgnoreErrors);
  // What our own requests' replies brought along is served too.
  do {
    while (XPending(mDisplay) > 0) {
      XEvent event;
      XNextEvent(mDisplay, &event);
      Handle(event);
    }
    XSync(mDisplay, False);
  } while (XPending(mDisplay) > 0);
  XSetErrorHandler(previous);
}

void PretendWindowManager::Manage(Window window) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(mDisplay, window, &attributes) == 0) return;
  // A window seen for the first time enters the map with frame 0.
  Window& frame = mFrames[window];
  // A window still in its frame that asks to be mapped again keeps that frame and is only mapped.
  if (frame == 0) {
    // The frame sits where the window was and adds the border and title: a 1420 x 900 window gets
    // a 1428 x 928 frame.
    frame = XCreateSimpleWindow(mDisplay, DefaultRootWindow(mDisplay), attributes.x, attributes.y,
                                static_cast<unsigned>(attributes.width + 2 * kBorder),
                                static_cast<unsigned>(attributes.height + kTitle + kBorder), 0, 0, 0x3355aa);
    // Redirect on the frame makes the map and configure requests of its child come here rather
    // than go straight to the server.
    XSelectInput(mDisplay, frame, SubstructureRedirectMask | SubstructureNotifyMask);
    // The save set lets the server keep the window if this connection closes while the window is
    // still in its frame.
    XAddToSaveSet(mDisplay, window);
    XReparentWindow(mDisplay, window, frame, kBorder, kTitle);
  }
  // As most managers do: the window first, then its frame.
  XMapWindow(mDisplay, window);
  XMapWindow(mDisplay, frame);
}

void PretendWindowManager::Handle(const XEvent& event) {
  switch (event.type) {
    case MapRequest:
      Manage(event.xmaprequest.window);
      break;
    case ConfigureRequest: {
      const XConfigureRequestEvent& request = event.xconfigurerequest;
      XWindowChanges changes{};
      changes.x = request.x;
      changes.y = request.y;
      changes.width = request.width;
      changes.height = request.height;
      changes.border_width = request.border_width;
      changes.sibling = request.above;
      changes.stack_mode = request.detail;
      // A framed window keeps its place in its frame: only width and height are passed on, and the
      // frame grows by the same border and title.
      if (const Window frame = FrameOf(request.window)) {
        // The window stays where it sits in its frame; the frame takes its size.
        XResizeWindow(mDisplay, frame, static_cast<unsigned>(request.width + 2 * kBorder),
                      static_cast<unsigned>(request.height + kTitle + kBorder));
        XConfigureWindow(mDisplay, request.window, static_cast<unsigned>(request.value_mask & (CWWidth | CWHeight)),
                         &changes);
      } else {
        // An unframed window gets every field its request named, unchanged.
        XConfigureWindow(mDisplay, request.window, static_cast<unsigned>(request.value_mask), &changes);
      }
      break;
    }
    case UnmapNotify:
      // A window its client hid is withdrawn: back to the root, its frame
      // gone. Shown again, it gets a new frame.
      if (const Window frame = FrameOf(event.xunmap.window); frame != 0 && event.xunmap.event == frame) {
        XWindowAttributes attributes;
        // The window is put on the root where its frame stood.
        XGetWindowAttributes(mDisplay, frame, &attributes);
        XReparentWindow(mDisplay, event.xunmap.window, DefaultRootWindow(mDisplay), attributes.x, attributes.y);
        XRemoveFromSaveSet(mDisplay, event.xunmap.window);
        XDestroyWindow(mDisplay, frame);
        // With the entry gone, the next map request builds a new frame.
        mFrames.erase(event.xunmap.window);
      }
      break;
    case DestroyNotify:
      // A destroyed client window takes its frame and its entry with it.
      if (const Window frame = FrameOf(event.xdestroywindow.window)) {
        XDestroyWindow(mDisplay, frame);
        mFrames.erase(event.xdestroywindow.window);
      }
      break;
    default:
      break;
  }
}

}  // namespace tarn::test
