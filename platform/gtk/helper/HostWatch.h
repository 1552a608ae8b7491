#pragma once
// The editor helper ends when the plug-in host that started it ends, at
// once: also while its main loop is held up (a file dialog's own loop, a
// call that waits) and cannot see its socket hang up, and also when its
// window was never embedded, so that no X window of the host takes it along.

namespace tarn::platform::gtk {

// Watches the host (named by helper_protocol::kHostPidVariable, else our
// parent) from a thread of its own and ends this process the moment the
// host's process ends, its own descendants (EndDescendants) first. False
// when the host is already gone: the helper has nobody to serve.
bool EndWithHost();

}  // namespace tarn::platform::gtk
