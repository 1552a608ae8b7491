#include "patch/VoiceFile.h"

namespace tarn {

nlohmann::json PatchToJson(double volumeDb) { return nlohmann::json{{"volumeDb", volumeDb}}; }

}  // namespace tarn
