// A shared library that holds the program's JACK message functions, as the
// plug-in's bundle holds them: a test loads two copies of it into one
// process, as a host does with two installed builds of the plug-in.
#include "platform/MidiStackMessages.h"

// Routes JACK's complaints through this copy for a moment, as every JACK
// call of the plug-in does.
extern "C" __attribute__((visibility("default"))) void tarn_take_jack_messages() {
  const tarn::platform::JackMessageScope scope;
}
