// This program's own logger (the idle driver's test and the reference
// renders log in process) opens its file at start, in the folder the log
// capture gave this program. Opened later, after the bundle's folder was
// made the temporary folder, it would find the bundle's log in its place and
// set it aside as the previous log, where the tests never read.
#include "tests/support/LogCapture.h"

namespace tarn::test {
namespace {

// Initialised after the log capture's folder (defined before it here).
const bool kProgramLogOpened = (Log("test: this program logs apart from the VST3 bundle"), true);

}  // namespace
}  // namespace tarn::test
