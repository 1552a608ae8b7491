// libFuzzer target for the System Exclusive file import: any bytes a user
// may open as ".syx", ".mid" or headerless bank data. Besides not crashing,
// the messages found must survive an export and a re-import unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "patch/SysExFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const tarn::SysExMessageList messages = tarn::SplitImportBytes(data, size);
  for (const tarn::SysExMessage& message : messages) {
    if (message.size() < 2 || message.front() != 0xF0 || message.back() != 0xF7) std::abort();
  }
  const std::vector<uint8_t> file = tarn::WriteSysExSmf(messages);
  if (tarn::ReadSmfSysEx(file.data(), file.size()) != messages) std::abort();
  return 0;
}
