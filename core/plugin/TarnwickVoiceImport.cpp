// The unit's 32 internal voices into voice files: the import's request has
// left and waits for the unit's bank; once the receiver has stored it, each
// slot becomes "I<nn> <name>.twv" in the chosen folder. UI thread.
#include "core/base/FileIo.h"
#include "core/base/Log.h"
#include "core/plugin/Tarnwick.h"
#include "editor/actions/HardwareImportFiles.h"
#include "editor/actions/PresetActionArgs.h"
#include "patch/Tx81zMessages.h"

namespace tarn {
namespace {

constexpr const char* kBankRefusedByMemoryProtect =
    "The TX81Z sent its internal voice bank, but it was not stored: Memory Protect is on in this instrument's SYS "
    "setup (it came with a SYS setup dump). Send a SYS setup with Memory Protect off, then try again.";

}  // namespace

void Tarnwick::CompleteVoiceImport(std::string_view kind) {
  if (!mPendingHardwareDump) return;
  const std::filesystem::path folder = mPendingHardwareDump->folder;
  const std::string caveat = mPendingHardwareDump->caveat;
  mPendingHardwareDump.reset();
  // The bank came (from the unit, or the host): nothing more is awaited.
  mHardwareLink.Exchanges().Close(ExchangeOwner::kVoiceImport);
  std::optional<VmemBank> bank;
  if (kind == "vmem") bank = mTransferState.InternalVoiceBank();
  ImportWriteOutcome outcome;
  if (bank) {
    outcome = WriteVoiceBankFiles(*bank, folder, mChunkPlugin);
  } else {
    outcome.firstError = "The TX81Z voice bank could not be stored on this side, so nothing was written.";
  }
  const std::string folderText = PathToUtf8(folder);
  Log("SysEx: import from TX81Z (%s) wrote %d file(s) to '%s'", std::string(kind).c_str(), outcome.written,
      folderText.c_str());
  nlohmann::json result = VoiceImportResult(outcome, folder);
  AppendResultMessage(result, caveat);
  mPresetActions.SendResult(result);
  SendPresetLibrary();
}

void Tarnwick::CheckDumpRequestTimeout() {
  if (!mPendingHardwareDump) return;
  PendingHardwareDump& pending = *mPendingHardwareDump;
  const int64_t now = mHardwareLink.NowMs();
  if (now < pending.dueMs) return;
  // The request or the bank may have been lost on the wire: ask again.
  if (pending.attempts < kRequestAttempts && SysExOut(BuildVmemRequest(pending.channel))) {
    ++pending.attempts;
    mHardwareLink.ArmReplyWindow(HardwareLink::kExpectDump);
    mHardwareLink.Exchanges().AskedAgain(pending.request, now);
    pending.dueMs = now + AnswerWaitMs(kVmemBulkBytes);
    Log("SysEx: import from TX81Z (%s): no bank yet, asking again (%d of %d)", pending.kind.c_str(), pending.attempts,
        kRequestAttempts);
    return;
  }
  const std::string kind = mPendingHardwareDump->kind;
  const std::string caveat = mPendingHardwareDump->caveat;
  mPendingHardwareDump.reset();
  mHardwareLink.Exchanges().Close(ExchangeOwner::kVoiceImport);
  Log("SysEx: import from TX81Z (%s) timed out", kind.c_str());
  nlohmann::json result = MakePresetActionStatus(
      "importFromHardwareComplete", "error",
      "Nothing arrived from the TX81Z. Check the MIDI IN / OUT selection, the device number and that Exclusive is "
      "on in the unit's SYS setup.");
  AppendResultMessage(result, caveat);
  result["kind"] = kind;
  mPresetActions.SendResult(result);
}

// The bank came but the receiver refused it: say so now rather than time
// out later with "Nothing arrived".
void Tarnwick::EndVoiceImportRefused() {
  const std::string kind = mPendingHardwareDump->kind;
  const std::string caveat = mPendingHardwareDump->caveat;
  mPendingHardwareDump.reset();
  mHardwareLink.Exchanges().Close(ExchangeOwner::kVoiceImport);
  Log("SysEx: import from TX81Z (%s) refused: Memory Protect is on in the instrument's SYS setup", kind.c_str());
  nlohmann::json result = MakePresetActionStatus("importFromHardwareComplete", "error", kBankRefusedByMemoryProtect);
  AppendResultMessage(result, caveat);
  result["kind"] = kind;
  mPresetActions.SendResult(result);
}

}  // namespace tarn
