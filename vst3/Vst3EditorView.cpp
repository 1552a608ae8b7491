/*
 * Implements the IPlugView the host embeds: a reference-counted view that holds a reference on the
 * plug-in and passes attach, remove, size and socket events to the plug-in's Vst3Editor under the
 * plug-in's UI lock. attached opens the editor in the host's X11 window. When the frame offers an
 * IRunLoop, attached also registers the helper's socket with it, so onFDIsSet reads the helper's
 * messages. removed undoes these steps in reverse. Size queries and changes go to the editor's
 * sizing object, and resizes the editor asks for go back to the host through the frame's
 * resizeView.
 */
#include "vst3/Vst3EditorView.h"

#include <cstring>
#include <mutex>

#include "core/base/GuardedEntry.h"
#include "core/base/Log.h"
#include "vst3/Vst3Plugin.h"

namespace tarn::vst3 {

using namespace Steinberg;

// The plug-in is referenced for the view's lifetime and released in the destructor.
Vst3EditorView::Vst3EditorView(Vst3Plugin& plugin) : mPlugin(plugin) { mPlugin.addRef(); }

Vst3EditorView::~Vst3EditorView() {
  // A view deleted while still attached detaches first, so the socket is unregistered and the
  // editor is closed.
  if (mAttached) removed();
  if (mFrame != nullptr) mFrame->release();
  mPlugin.release();
}

tresult PLUGIN_API Vst3EditorView::queryInterface(const TUID iid, void** obj) {
  if (obj == nullptr) return kInvalidArgument;
  void* found = nullptr;
  // FUnknown and IPlugView share one pointer. Each interface found is referenced once for the
  // caller.
  if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IPlugView::iid)) {
    found = static_cast<IPlugView*>(this);
  } else if (FUnknownPrivate::iidEqual(iid, IPlugViewContentScaleSupport::iid)) {
    found = static_cast<IPlugViewContentScaleSupport*>(this);
  } else if (FUnknownPrivate::iidEqual(iid, Linux::IEventHandler::iid)) {
    found = static_cast<Linux::IEventHandler*>(this);
  }
  *obj = found;
  // *obj has already been set to null for an unknown interface.
  if (found == nullptr) return kNoInterface;
  addRef();
  return kResultOk;
}

uint32 PLUGIN_API Vst3EditorView::addRef() { return ++mRefCount; }

uint32 PLUGIN_API Vst3EditorView::release() {
  const uint32 count = --mRefCount;
  // The view deletes itself when the last reference goes, so the count is taken from the
  // decrement's result, not from the member.
  if (count == 0) delete this;
  return count;
}

tresult PLUGIN_API Vst3EditorView::isPlatformTypeSupported(FIDString type) {
  return type != nullptr && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API Vst3EditorView::attached(void* parent, FIDString type) try {
  if (parent == nullptr || isPlatformTypeSupported(type) != kResultTrue) return kResultFalse;
  // A second attach without removed in between ends the earlier editor first.
  if (mAttached) removed();
  Linux::IRunLoop* loop = nullptr;
  // loop stays null when there is no frame or the frame has no run loop.
  if (mFrame != nullptr) mFrame->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&loop));
  // Outside the UI lock: moving the idle handler waits for a running tick.
  mPlugin.UseViewRunLoop(loop);
  {
    const std::lock_guard<std::recursive_mutex> lock(mPlugin.UiMutex());
    mAttached = true;
    // If the helper cannot start, Fd() below returns -1, no handler is registered, and the call
    // still returns kResultOk.
    mPlugin.Editor().Open(reinterpret_cast<platform::NativeWindow>(parent), *this);
    const int fd = mPlugin.Editor().Fd();
    // Registering needs both a run loop and a live socket. If either is missing or the loop
    // refuses, the reference is released below.
    if (loop != nullptr && fd >= 0 && loop->registerEventHandler(this, fd) == kResultOk) {
      mLoop = loop;
      loop = nullptr;  // the reference stays with mLoop
    }
  }
  // Releases the run-loop reference unless it was handed to mLoop.
  if (loop != nullptr) loop->release();
  return kResultOk;
} catch (...) {
  ReportEscapedException("Vst3: IPlugView::attached");
  return kInternalError;
}

void Vst3EditorView::UnregisterSocket() {
  if (mLoop == nullptr) return;
  mLoop->unregisterEventHandler(this);
  mLoop->release();
  mLoop = nullptr;
}

tresult PLUGIN_API Vst3EditorView::removed() try {
  if (!mAttached) return kResultFalse;
  // The run loop stops watching the socket before the editor closes the helper.
  UnregisterSocket();
  {
    const std::lock_guard<std::recursive_mutex> lock(mPlugin.UiMutex());
    mPlugin.Editor().Close();
    mAttached = false;
  }
  // Called outside the lock, as in attached.
  mPlugin.UseViewRunLoop(nullptr);
  return kResultOk;
} catch (...) {
  ReportEscapedException("Vst3: IPlugView::removed");
  return kInternalError;
}

// kResultFalse tells the host the event was not handled.
tresult PLUGIN_API Vst3EditorView::onWheel(float /*distance*/) { return kResultFalse; }

// Keys reach the page in the helper's window directly.
tresult PLUGIN_API Vst3EditorView::onKeyDown(char16 /*key*/, int16 /*keyCode*/, int16 /*modifiers*/) {
  return kResultFalse;
}

tresult PLUGIN_API Vst3EditorView::onKeyUp(char16 /*key*/, int16 /*keyCode*/, int16 /*modifiers*/) {
  return kResultFalse;
}

tresult PLUGIN_API Vst3EditorView::getSize(ViewRect* size) try {
  if (size == nullptr) return kInvalidArgument;
  const std::lock_guard<std::recursive_mutex> lock(mPlugin.UiMutex());
  const platform::PixelSize editor = mPlugin.Editor().Sizing().EditorSize();
  *size = ViewRect(0, 0, editor.width, editor.height);
  return kResultOk;
} catch (...) {
  ReportEscapedException("Vst3: IPlugView::getSize");
  return kInternalError;
}

tresult PLUGIN_API Vst3EditorView::onSize(ViewRect* newSize) try {
  if (newSize == nullptr) return kInvalidArgument;
  const std::lock_guard<std::recursive_mutex> lock(mPlugin.UiMutex());
  // The host's new size goes to the sizing object, which decides how the page follows.
  mPlugin.Editor().Sizing().ForwardHostResize(newSize->getWidth(), newSize->getHeight());
  return kResultOk;
} catch (...) {
  ReportEscapedException("Vst3: IPlugView::onSize");
  return kInternalError;
}

tresult PLUGIN_API Vst3EditorView::onFocus(TBool /*state*/) { return kResultOk; }

tresult PLUGIN_API Vst3EditorView::setFrame(IPlugFrame* frame) {
  // The new frame is referenced before the old one is released, so passing the current frame again
  // keeps it alive.
  if (frame != nullptr) frame->addRef();
  if (mFrame != nullptr) mFrame->release();
  mFrame = frame;
  return kResultOk;
}

tresult PLUGIN_API Vst3EditorView::canResize() { return kResultTrue; }

tresult PLUGIN_API Vst3EditorView::checkSizeConstraint(ViewRect* rect) try {
  if (rect == nullptr) return kInvalidArgument;
  const std::lock_guard<std::recursive_mutex> lock(mPlugin.UiMutex());
  int width = rect->getWidth();
  int height = rect->getHeight();
  // kResultTrue when the size is allowed as asked. Otherwise the rectangle is resized from its
  // top-left to the width and height ConstrainEditorResize produced, and kResultFalse tells the
  // host its proposal was changed.
  if (mPlugin.Editor().Sizing().ConstrainEditorResize(width, height)) return kResultTrue;
  rect->right = rect->left + width;
  rect->bottom = rect->top + height;
  return kResultFalse;
} catch (...) {
  ReportEscapedException("Vst3: IPlugView::checkSizeConstraint");
  return kInternalError;
}

// The factor is accepted and not stored; the editor takes its scale from the helper's windows.
tresult PLUGIN_API Vst3EditorView::setContentScaleFactor(ScaleFactor /*factor*/) { return kResultOk; }

void PLUGIN_API Vst3EditorView::onFDIsSet(Linux::FileDescriptor /*fd*/) try {
  const std::lock_guard<std::recursive_mutex> lock(mPlugin.UiMutex());
  // The host's run loop calls this when the helper's socket is readable.
  mPlugin.Editor().ProcessIncoming();
} catch (...) {
  ReportEscapedException("Vst3: the editor helper's socket");
}

void Vst3EditorView::RequestHostResize(int width, int height) {
  // Without a frame, the request is dropped.
  if (mFrame == nullptr) return;
  ViewRect rect(0, 0, width, height);
  // A refused resize is only logged; the sizing object is not told.
  if (mFrame->resizeView(this, &rect) != kResultOk) {
    Log("Vst3: the host did not take the editor size %dx%d", width, height);
  }
}

}  // namespace tarn::vst3
