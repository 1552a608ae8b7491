// libFuzzer target for the System Exclusive file import: any bytes a user
// may open as ".syx", ".mid" or headerless bank data. Besides not crashing,
// the result must be consistent, and the messages found must survive an
// export and a re-import unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "patch/SysExFile.h"
#include "patch/SysExFileImport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const tarn::SysExBytesList messages = tarn::SplitImportBytes(data, size);
  for (const tarn::SysExBytes& message : messages) {
    if (message.size() < 2 || message.front() != 0xF0 || message.back() != 0xF7) std::abort();
  }
  const std::vector<uint8_t> file = tarn::WriteSysExSmf(messages);
  if (tarn::ReadSmfSysEx(file.data(), file.size()) != messages) std::abort();

  const tarn::SysExImportResult result = tarn::ImportSysExFile(data, size);
  if (result.usedCount + result.rejectedCount > result.messageCount) std::abort();
  if (result.rawData != (result.sourceFormat == tarn::kImportSourceRawBank)) std::abort();
  for (const tarn::ImportedVoice& voice : result.voices) {
    if (voice.name.size() > 10) std::abort();
  }
  return 0;
}
