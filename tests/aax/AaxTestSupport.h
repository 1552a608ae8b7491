#pragma once
// Instances of the AAX plug-in made as a host makes them: through the
// create procedure that the effect description registered.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "aax/AaxEffectDescription.h"
#include "aax/AaxPlugin.h"
#include "tests/aax/AaxRecordingHost.h"

namespace tarn::test {

// The plug-in's per-user folders and log in a private folder, never the
// user's home. The folder is removed by the name it was made under: once
// TEMP points into it, the temporary folder is the folder itself.
inline void UseAaxTestFolder() {
  static const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("tarnwick-aax-tests-" + std::to_string(getpid()));
  static const bool made = [] {
    std::filesystem::create_directories(folder);
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "TEMP"}) setenv(name, folder.c_str(), 1);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    });
    return true;
  }();
  (void)made;
}

// The procedure the description registered under id.
inline void* RegisteredProc(AAX_CProcPtrID id) {
  RecordingCollection collection;
  GetEffectDescriptions(&collection);
  return collection.descriptors.at(0)->procs.at(id);
}

struct AaxInstance {
  TestController controller;
  std::unique_ptr<AAX_IEffectParameters> parameters;
  aax::AaxPlugin* plugin = nullptr;

  explicit AaxInstance(float rate = 48000.0f) : controller(rate) {
    UseAaxTestFolder();
    auto create = reinterpret_cast<AAX_CCreateEffectParametersProc>(RegisteredProc(kAAX_ProcPtrID_Create_EffectParameters));
    parameters.reset(create());
    plugin = dynamic_cast<aax::AaxPlugin*>(parameters.get());
    parameters->Initialize(&controller);
  }
};

}  // namespace tarn::test
