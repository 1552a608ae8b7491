/*
 * Implements the SysEx file preset actions: importing dumps into library voice and Performance
 * files, sending a file's messages to the TX81Z as a transfer, and exporting a voice bank, the
 * Single voice or the current Performance as a Standard MIDI File. Each handler reads its
 * arguments from the request body and answers once through SendResult with "ok", "cancelled" or
 * "error", returning right after any refusal. Import and dump share ReadSourceFile; both exports
 * share ChooseSmfTarget and WriteSmf. The two register functions bind the handlers to their
 * operation names.
 */
#include "editor/actions/SysExFileActions.h"

#include <array>
#include <exception>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "core/base/FileIo.h"
#include "core/base/JsonIo.h"
#include "core/base/Log.h"
#include "editor/actions/HardwareImportFiles.h"
#include "editor/actions/PresetActionArgs.h"
#include "editor/bridge/FileDialogKinds.h"
#include "editor/bridge/FileWriters.h"
#include "editor/library/LibraryPaths.h"
#include "editor/library/SlotFiles.h"
#include "midi/PerformanceSend.h"
#include "midi/UnitReadBack.h"
#include "patch/InitPerformances.h"
#include "patch/PerformancePublishing.h"
#include "patch/SysExClassifier.h"
#include "patch/SysExFile.h"
#include "patch/SysExFileImport.h"
#include "patch/Tx81zMessages.h"
#include "patch/Tx81zVoicePacking.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;

// The error answer for a dump asked for while TransferInProgress reports a running transfer.
constexpr const char* kTransferBusy = "A transfer to the TX81Z is still in progress";

// The file a read names: the request's "path" when it is an existing regular
// file given absolutely, else the open dialog's choice.
std::optional<fs::path> ChooseSourceFile(PresetActions& actions, const PresetActionRequest& request) {
  const std::string text = GetJsonString(request.body, "path", "");
  // A path holding a NUL byte cannot name a file, so it goes to the dialog, as does a relative
  // path or one that is not an existing regular file.
  if (!text.empty() && text.find('\0') == std::string::npos) {
    const fs::path given = Utf8ToPath(text);
    // The error_code overload keeps is_regular_file from throwing; on an error it yields false and
    // the dialog is shown.
    std::error_code ec;
    if (given.is_absolute() && fs::is_regular_file(given, ec)) return given;
  }
  return actions.Plug().ShowFileDialog(FileDialogKind::kSysEx, false, request.folders.root, "");
}

// The source file read whole; nothing (with the answer sent) when the
// dialog was cancelled or the file could not be read.
std::optional<fs::path> ReadSourceFile(PresetActions& actions, const PresetActionRequest& request,
                                       std::vector<uint8_t>& bytes) {
  const std::optional<fs::path> source = ChooseSourceFile(actions, request);
  if (!source) {
    actions.SendResult(MakePresetActionStatus(request.operation, "cancelled", ""));
    return std::nullopt;
  }
  std::string error;
  // ReadFileBytes refuses files above kMaxSysExFileBytes and puts its reason into error, which
  // becomes the answer's message.
  if (!ReadFileBytes(*source, bytes, error, kMaxSysExFileBytes)) {
    actions.SendResult(MakePresetActionStatus(request.operation, "error", error));
    return std::nullopt;
  }
  return source;
}

// The save target of an export: ".mid" is appended to a name without it.
std::optional<fs::path> ChooseSmfTarget(PresetActions& actions, const PresetActionRequest& request,
                                        const std::string& proposedName) {
  std::optional<fs::path> chosen = actions.ChooseSaveFile(request.body, "path", FileDialogKind::kStandardMidiFile,
                                                          request.folders.root, proposedName, request.folders);
  // A path taken from the request and a dialog choice both go through SaveFileOfKind, so the
  // extension rule holds for either.
  if (chosen) *chosen = editor::SaveFileOfKind(static_cast<int>(FileDialogKind::kStandardMidiFile), *chosen);
  return chosen;
}

// size is set to the encoded byte count before the write, so the caller can log it; the write's
// reason lands in error.
bool WriteSmf(const fs::path& file, const SysExBytesList& messages, size_t& size, std::string& error) {
  const std::vector<uint8_t> bytes = WriteSysExSmf(messages);
  size = bytes.size();
  return editor::WriteBinaryFile(file, bytes.data(), bytes.size(), error);
}

// --- importSysExFile -------------------------------------------------------------

std::string NothingToImportMessage(const SysExImportResult& result, const std::string& what) {
  // The reasons are tried in order: headerless data of the other kind, no SysEx at all, checksum
  // failures, then no dumps of the asked kind. The last line, with the message count, is reached
  // when what names neither kind.
  if (result.rawData) {
    return what == "voices" ? "The file holds headerless TX81Z Performance data, not voices"
                            : "The file holds headerless TX81Z voice data, not Performances";
  }
  if (result.messageCount == 0) {
    return "No SysEx messages were found in the file (Tarnwick reads .syx / .mid SysEx dumps and headerless TX81Z "
           "bank data)";
  }
  if (result.rejectedCount > 0) return "The TX81Z data in the file failed its checksum";
  if (what == "voices") return "No TX81Z voice dumps (VCED / ACED / VMEM) were found in the file";
  if (what == "performances") return "No TX81Z Performance dumps (PCED / PMEM) were found in the file";
  return "No TX81Z voice or Performance dumps were found in the file (" + std::to_string(result.messageCount) +
         " SysEx messages)";
}

// Writes one preset without a memory slot under a name unique within the
// import. A file already at that name is replaced only when it holds the
// same document (then nothing is written); another file there keeps its
// place and the preset takes the next free numbered name.
enum class UnslottedWrite { kWritten, kDuplicate, kUnchanged, kFailed };

UnslottedWrite WriteUnslotted(ImportNameRegistry& registry, const fs::path& folder, const std::string& stem,
                              const VoiceParams* voice, std::string_view extension, const nlohmann::json& document) {
  bool duplicate = false;
  // A duplicate reported here ends the write before any file is touched; the caller counts it in
  // duplicateVoices.
  std::string name = UniqueImportName(registry, stem, voice, duplicate);
  if (duplicate) return UnslottedWrite::kDuplicate;
  // At most 1000 names are tried. Each occupied file holding a different document moves on to the
  // next name from the registry.
  for (int attempt = 0; attempt < 1000; ++attempt) {
    fs::path file;
    if (!FileInFolder(folder, name, extension, file)) return UnslottedWrite::kFailed;
    std::error_code ec;
    // A failed existence check (ec set) is not taken as a free name; it falls through to the
    // read-and-compare step.
    if (!fs::exists(file, ec) && !ec) {
      std::string error;
      return WriteJsonFile(file, document, error) ? UnslottedWrite::kWritten : UnslottedWrite::kFailed;
    }
    nlohmann::json existing;
    std::string readError;
    // An unreadable file counts as different and is kept, so the preset moves to another name.
    if (ReadJsonFile(file, existing, readError) && existing == document) return UnslottedWrite::kUnchanged;
    // The retry passes no voice and ignores the duplicate flag; it only asks the registry for a
    // fresh name.
    name = UniqueImportName(registry, stem, nullptr, duplicate);
  }
  return UnslottedWrite::kFailed;
}

// Tallies for the answer and the log. unresolvedVoices counts parts, so one Performance can add
// several.
struct ImportCounts {
  int voicesWritten = 0;
  int performancesWritten = 0;
  int unresolvedVoices = 0;
  int duplicateVoices = 0;
};

void ImportVoices(const SysExImportResult& result, const fs::path& folder, const std::string& baseName,
                  const VoiceParamAccess& params, ImportCounts& counts) {
  // One registry per call keeps unslotted names unique within this import; slotted voices bypass
  // it and are named by their "I" prefix.
  ImportNameRegistry registry;
  for (const ImportedVoice& voice : result.voices) {
    // The fallback stem is used by SafeFileStem for a voice name that gives no stem: "Voice" for
    // headerless data, the sanitized source name for dumps.
    const std::string fallback = result.rawData ? "Voice" : baseName;
    const nlohmann::json document = WriteVoiceFileFromParams(params, voice.voice, voice.name);
    // A voice from a bank slot goes through WriteSlotFile under its slot prefix; only successful
    // writes are counted.
    if (voice.slot >= 0) {
      const std::string prefix = NumberedNamePrefix("I", voice.slot);
      std::string error;
      if (WriteSlotFile(folder, prefix, prefix + SafeFileStem(voice.name, "Voice"), ".twv", document, error)) {
        ++counts.voicesWritten;
      }
      continue;
    }
    switch (WriteUnslotted(registry, folder, SafeFileStem(voice.name, fallback), &voice.voice, ".twv", document)) {
      case UnslottedWrite::kWritten: ++counts.voicesWritten; break;
      case UnslottedWrite::kDuplicate: ++counts.duplicateVoices; break;
      default: break;
    }
  }
}

void ImportPerformances(const SysExImportResult& result, const fs::path& folder, const std::optional<VmemBank>& internal,
                        const EffectParamAccess& params, ImportCounts& counts) {
  VmemBank fileBank;
  // Part voices are looked up first in a VMEM bank carried in the same file, then in the internal
  // bank the transfer state holds, when it has one.
  if (result.hasVmem) LoadVmemImage(fileBank, result.vmemImage.data(), result.vmemImage.size());
  ImportNameRegistry registry;
  for (const ImportedPerformance& imported : result.performances) {
    Performance performance;
    performance.common = imported.common;
    // Imported Performances are always stored multi-timbral.
    performance.multiTimbral = true;
    bool unresolved = false;
    for (int part = 0; part < kPerformancePartCount; ++part) {
      const PerformancePart& record = performance.common.parts[part];
      std::optional<VoiceParams> voice;
      // Only voice numbers below kVmemVoiceCount are looked up in the file bank; any other number
      // goes to the internal bank.
      if (record.voiceNumber < kVmemVoiceCount) voice = VmemBankVoice(fileBank, record.voiceNumber);
      if (!voice && internal) voice = VmemBankVoice(*internal, record.voiceNumber);
      if (voice) {
        performance.partVoices[part] = *voice;
      } else if (record.maxNotes != 0) {
        ++counts.unresolvedVoices;
        unresolved = true;
      }
      // Pan is derived from each part's output assignment, whether or not its voice was found.
      performance.pan[part] = static_cast<int8_t>(OutputAssignToPan(record.outputAssign));
    }
    // A Performance with any unresolved playing part is skipped entirely, after all of its parts
    // have been counted.
    if (unresolved) continue;
    nlohmann::json document;
    if (!ImportedPerformanceDocument(performance, params, document)) continue;
    if (imported.slot >= 0) {
      const std::string prefix = NumberedNamePrefix("PF", imported.slot);
      std::string error;
      if (WriteSlotFile(folder, prefix, prefix + SafeFileStem(imported.name, "Performance"), ".twp", document,
                        error)) {
        ++counts.performancesWritten;
      }
      continue;
    }
    // For unslotted Performances only kWritten counts; an identical file already there
    // (kUnchanged) adds nothing to performancesWritten.
    if (WriteUnslotted(registry, folder, SafeFileStem(imported.name, "Performance"), nullptr, ".twp", document) ==
        UnslottedWrite::kWritten) {
      ++counts.performancesWritten;
    }
  }
}

// True when folder lies under libraryFolder; the relative path itself is not used.
bool InsideFolder(const fs::path& folder, const fs::path& libraryFolder) {
  fs::path relative;
  return RelativeToLibrary(folder, libraryFolder, relative);
}

void ImportSysExFileAction(PresetActions& actions, TransferStatePlug& transfers, const PresetActionRequest& request) {
  const std::string what = GetJsonString(request.body, "what", "");
  // A what of "voices" or "performances" limits the import to that kind; any other value,
  // including a missing one, imports both.
  const bool wantVoices = what != "performances";
  const bool wantPerformances = what != "voices";

  std::vector<uint8_t> bytes;
  const std::optional<fs::path> source = ReadSourceFile(actions, request, bytes);
  if (!source) return;
  const SysExImportResult result = ImportSysExFile(bytes.data(), bytes.size());
  // A kind is imported only when it was asked for and the file holds at least one of it.
  const bool doVoices = wantVoices && !result.voices.empty();
  const bool doPerformances = wantPerformances && !result.performances.empty();
  if (!doVoices && !doPerformances) {
    actions.SendResult(MakePresetActionStatus(request.operation, "error", NothingToImportMessage(result, what)));
    return;
  }

  const std::string sourceName = PresetDisplayName(*source);
  fs::path voiceFolder;
  fs::path performanceFolder;
  // ResolveFolderArgument returns an empty status once the folder is settled. "cancelled" and
  // "error" are answered here, and any non-empty status stops the import.
  auto settle = [&](const char* key, const fs::path& start, const std::string& title, fs::path& folder) {
    const std::string status = actions.ResolveFolderArgument(request.body, key, start, title, request.folders, folder);
    if (status == "cancelled") actions.SendResult(MakePresetActionStatus(request.operation, "cancelled", ""));
    if (status == "error") {
      actions.SendResult(MakePresetActionStatus(request.operation, "error", "The chosen folder could not be created"));
    }
    return status.empty();
  };
  if (doVoices && !settle("folder", request.folders.voices,
                          "Choose the folder for the voices from \"" + sourceName + "\"", voiceFolder)) {
    return;
  }
  if (doPerformances &&
      !settle(doVoices ? "performanceFolder" : "folder", request.folders.performances,
              "Choose the folder for the Performances from \"" + sourceName + "\"", performanceFolder)) {
    return;
  }

  PresetActionPlug& plug = actions.Plug();
  ImportCounts counts;
  bool outsideLibrary = false;
  if (doVoices) {
    // The source's display name, sanitized with the fallback "TX81Z", is the stem for voices
    // without a usable name.
    ImportVoices(result, voiceFolder, SanitizeFileName(sourceName, "TX81Z"), plug.VoiceParams(), counts);
    outsideLibrary = !InsideFolder(voiceFolder, request.folders.voices);
  }
  if (doPerformances) {
    ImportPerformances(result, performanceFolder, transfers.InternalVoiceBank(), plug.VoiceParams(), counts);
    // outsideLibrary is set when either destination is not under its library folder.
    outsideLibrary = outsideLibrary || !InsideFolder(performanceFolder, request.folders.performances);
  }

  const char* format = result.rawData ? "raw" : "sysex";
  nlohmann::json answer = MakePresetActionStatus(request.operation, "ok", "");
  answer["sourceName"] = sourceName;
  answer["voicesWritten"] = counts.voicesWritten;
  answer["performancesWritten"] = counts.performancesWritten;
  answer["unresolvedVoices"] = counts.unresolvedVoices;
  answer["voiceFolder"] = doVoices ? PathToUtf8(voiceFolder) : "";
  answer["performanceFolder"] = doPerformances ? PathToUtf8(performanceFolder) : "";
  answer["outsideLibrary"] = outsideLibrary;
  answer["format"] = format;
  answer["duplicateVoices"] = counts.duplicateVoices;
  answer["rejected"] = result.rejectedCount;
  // clampedCount is reported only in the log, not in the answer.
  Log("SysEx: imported '%s' (%s) -> %d voices, %d performances (%d part voices unresolved, %d identical duplicates, "
      "%d rejected, %d values clamped)",
      PathToUtf8(*source).c_str(), format, counts.voicesWritten, counts.performancesWritten, counts.unresolvedVoices,
      counts.duplicateVoices, result.rejectedCount, result.clampedCount);
  actions.SendResult(answer);
  // The library is sent to the page again after the answer, since the new files change it.
  plug.SendPresetLibrary();
}

// --- dumpSysExFileToHardware ----------------------------------------------------

bool NeedsMemoryProtectOff(SysExKind kind) {
  // The kinds listed here turn on memory protect off before the dump. Any other kind, including
  // messages that are not for a TX81Z, does not.
  switch (kind) {
    case SysExKind::kPmemBulk:
    case SysExKind::kProgramTableBulk:
    case SysExKind::kEffectBulk:
    case SysExKind::kSystemSetupBulk:
    case SysExKind::kMicroTuneOctaveBulk:
    case SysExKind::kMicroTuneFullBulk:
    case SysExKind::kVmemBulk: return true;
    default: return false;
  }
}

// Once all of the file has gone out, the unit is asked for its copy of the
// last bulk of each kind it can send back that was addressed to it (on its
// channel): an earlier bulk of the kind was overwritten by that one. A copy
// that differs makes memory protect off and that bulk go out again.
std::vector<TransferCheck> FileDumpChecks(const std::vector<std::vector<uint8_t>>& messages, int channel,
                                          bool memoryProtectOff) {
  // The map keeps only the last index of each kind, so a later bulk replaces an earlier one, and
  // the checks come out ordered by kind.
  std::map<SysExKind, std::size_t> lastOfKind;
  // With protect off, index 0 is the inserted protect change, so the scan starts at 1.
  for (std::size_t i = memoryProtectOff ? 1 : 0; i < messages.size(); ++i) {
    const SysExMessageInfo info = ClassifySysEx(messages[i].data(), messages[i].size());
    // Only bulks the unit can send back, with a good checksum and addressed to the link's channel,
    // are checked. A bulk for another channel goes out unverified.
    if (CanReadBack(info.kind) && info.checksumOk && info.channel == channel) lastOfKind[info.kind] = i;
  }
  std::vector<TransferCheck> checks;
  for (const auto& [kind, index] : lastOfKind) {
    // Classified again to get the data payload that the unit's copy is compared against.
    const SysExMessageInfo info = ClassifySysEx(messages[index].data(), messages[index].size());
    std::vector<std::size_t> resend;
    // The resend list puts the protect change (index 0) before the bulk, so a mismatch retries
    // with protect off once more.
    if (memoryProtectOff) resend.push_back(0);
    resend.push_back(index);
    // The index of the last message places every check after the whole file has been sent.
    checks.push_back(ReadBackCheck(kind, channel, info.data, messages.size() - 1, std::move(resend)));
  }
  return checks;
}

void DumpSysExFileToHardware(PresetActions& actions, TransferActionPlug& transfers,
                             const PresetActionRequest& request) {
  // Refused before the file is chosen, so no dialog opens while the unit is busy.
  if (transfers.TransferInProgress()) {
    actions.SendResult(MakePresetActionStatus(request.operation, "error", kTransferBusy));
    return;
  }
  std::vector<uint8_t> bytes;
  const std::optional<fs::path> source = ReadSourceFile(actions, request, bytes);
  if (!source) return;
  SysExBytesList messages = SplitImportBytes(bytes.data(), bytes.size());
  if (messages.empty()) {
    actions.SendResult(MakePresetActionStatus(request.operation, "error", "No SysEx messages were found in the file"));
    return;
  }
  size_t forUnit = 0;
  bool memoryProtectOff = false;
  // Only TX81Z messages are counted, but messages for other devices stay in the list and are sent
  // too.
  for (const SysExBytes& message : messages) {
    const SysExKind kind = ClassifySysEx(message.data(), message.size()).kind;
    if (kind != SysExKind::kNotTx81z) ++forUnit;
    memoryProtectOff = memoryProtectOff || NeedsMemoryProtectOff(kind);
  }
  // A file holding only other devices' SysEx is refused; three such messages give "The file holds
  // 3 SysEx message(s), but none for a TX81Z".
  if (forUnit == 0) {
    actions.SendResult(MakePresetActionStatus(
        request.operation, "error",
        "The file holds " + std::to_string(messages.size()) + " SysEx message(s), but none for a TX81Z"));
    return;
  }
  const int channel = transfers.LinkBasicChannel();
  TransferPlan transfer;
  // One extra place for the protect change.
  transfer.messages.reserve(messages.size() + 1);
  // The protect change goes first, so every later bulk reaches the unit with protect off.
  if (memoryProtectOff) transfer.messages.push_back(BuildMemoryProtectChange(channel, false));
  for (SysExBytes& message : messages) transfer.messages.push_back(std::move(message));
  // The checks are built on transfer.messages, so their indices include the protect change at 0.
  transfer.checks = FileDumpChecks(transfer.messages, channel, memoryProtectOff);

  nlohmann::json result = MakePresetActionStatus(request.operation, "ok", "");
  result["transport"] = transfers.Transport();
  result["portName"] = transfers.OutputPortName();
  result["sourceName"] = PresetDisplayName(*source);
  result["memoryProtectOff"] = memoryProtectOff;
  // As a table's: protect went off and the unit's setting before is not known.
  const int protect = transfers.Transport() == "port" ? transfers.UnitMemoryProtect() : -1;
  // The unit's protect setting is asked only over a port; otherwise protect is -1, and a dump that
  // turns protect off is flagged memoryProtectUnknown.
  if (memoryProtectOff && protect != 0 && protect != 1) result["memoryProtectUnknown"] = true;
  Log("SysEx: dumping '%s' to the TX81Z (%d messages%s)", PathToUtf8(*source).c_str(),
      static_cast<int>(transfer.messages.size()), memoryProtectOff ? ", memory protect off first" : "");
  // The prepared answer is handed to StartTransfer with the plan instead of being sent here.
  transfers.StartTransfer(std::move(transfer), std::move(result));
}

// --- exportVoiceBankFile --------------------------------------------------------

void ExportVoiceBankFile(PresetActions& actions, const PresetActionRequest& request) {
  // slots is optional. A missing, non-array or short list, or a non-string entry, makes that slot
  // the built-in Init voice.
  const nlohmann::json* slots = FindJsonMember(request.body, "slots");
  std::array<VoiceParams, kVmemVoiceCount> voices{};
  std::array<std::array<char, kVoiceNameBytes>, kVmemVoiceCount> names{};
  // Ten spaces, the last fallback when neither the document's name nor the display name gives a
  // hardware name.
  constexpr std::array<char, kVoiceNameBytes> kBlankName = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  int libraryVoices = 0;
  for (int i = 0; i < static_cast<int>(kVmemVoiceCount); ++i) {
    std::string ref;
    if (slots != nullptr && slots->is_array() && i < static_cast<int>(slots->size()) && (*slots)[i].is_string()) {
      ref = (*slots)[i].get<std::string>();
    }
    const std::string prefix = NumberedNamePrefix("I", i);
    nlohmann::json document;
    std::string displayName;
    // Init slots do not add to libraryVoices, which counts only voices read from files.
    if (ref.empty() || ref == kBuiltinInitVoicePath) {
      // Parsing without exceptions yields a discarded value on failure, which IsVoiceDocument then
      // refuses.
      document = nlohmann::json::parse(BuiltinInitVoiceText(), nullptr, false);
      displayName = "Init";
    } else {
      fs::path file;
      std::string error;
      // Any bad slot stops the whole export; the message starts with that slot's numbered prefix.
      if (!ResolveVoicePath(ref, request.folders.voices, file)) {
        actions.SendResult(MakePresetActionStatus(request.operation, "error", prefix + "Invalid voice path: " + ref));
        return;
      }
      if (!ReadJsonFile(file, document, error)) {
        actions.SendResult(MakePresetActionStatus(request.operation, "error", prefix + error));
        return;
      }
      displayName = PresetDisplayName(file);
      ++libraryVoices;
    }
    if (!IsVoiceDocument(document)) {
      actions.SendResult(
          MakePresetActionStatus(request.operation, "error", prefix + "Not a Tarnwick voice file (.twv): " + ref));
      return;
    }
    voices[i] = ReadVoiceJson(GetJsonObject(document, "voice"));
    // The document's "name" is preferred; the file's display name, padded with spaces, is its
    // fallback.
    names[i] = HardwareName10(GetJsonString(document, "name", ""), HardwareName10(displayName, kBlankName));
  }

  std::array<std::string_view, kVmemVoiceCount> nameViews{};
  for (size_t i = 0; i < kVmemVoiceCount; ++i) nameViews[i] = std::string_view(names[i].data(), names[i].size());
  std::array<uint8_t, kVmemImageSize> image{};
  EncodeVmemImage(voices, nameViews, image);

  const std::optional<fs::path> target =
      ChooseSmfTarget(actions, request, GetJsonString(request.body, "name", "TX81Z Bank"));
  if (!target) {
    actions.SendResult(MakePresetActionStatus(request.operation, "cancelled", ""));
    return;
  }
  size_t size = 0;
  std::string error;
  // The whole bank is written as a single VMEM bulk message.
  if (!WriteSmf(*target, {BuildVmemBulk(0, image)}, size, error)) {
    actions.SendResult(MakePresetActionStatus(request.operation, "error", error));
    return;
  }
  actions.RememberWritablePath(*target);
  Log("SysEx: wrote the I01-I32 bank (%d library voices, %d bytes) to '%s'", libraryVoices, static_cast<int>(size),
      PathToUtf8(*target).c_str());
  nlohmann::json result = MakePresetActionStatus(request.operation, "ok", "");
  result["what"] = "bank";
  result["filePath"] = PathToUtf8(*target);
  result["sysexMessages"] = 1;
  result["voices"] = libraryVoices;
  actions.SendResult(result);
}

// --- exportSysExFile ------------------------------------------------------------

void ExportSysExFile(PresetActions& actions, TransferStatePlug& transfers, const PresetActionRequest& request) {
  // what defaults to "voice". The name defaults to "Init", and for a Performance the loaded path's
  // stem replaces it.
  const std::string what = GetJsonString(request.body, "what", "voice");
  std::string name = GetJsonString(request.body, "name", "Init");
  SysExBytesList messages;
  if (what == "voice") {
    const VoiceParams voice = VoiceParamsFromParams(actions.Plug().VoiceParams());
    constexpr std::array<char, kVoiceNameBytes> kBlankName = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    const std::array<char, kVoiceNameBytes> name10 = HardwareName10(name, kBlankName);
    std::array<uint8_t, kVcedSize> vced{};
    std::array<uint8_t, kAcedSize> aced{};
    EncodeVcedAced(voice, std::string_view(name10.data(), name10.size()), vced, aced);
    // The messages are ordered ACED, then VCED, then the operator-enable change computed from the
    // voice.
    messages = {BuildAcedBulk(0, aced), BuildVcedBulk(0, vced), BuildOperatorEnableChange(0, OperatorEnableMask(voice))};
  } else if (what == "performance") {
    std::string path;
    const std::optional<Performance> performance = transfers.PerformanceToExport(path);
    const std::optional<VmemBank> internal = transfers.InternalVoiceBank();
    if (!path.empty()) {
      const std::optional<int> row = FindInitPerformance(path);
      // A built-in Init Performance names the file after its table row's path; any other path
      // gives its own stem.
      name = PresetStem(row ? InitPerformanceTable()[*row].path : path);
    }
    if (!performance) {
      actions.SendResult(MakePresetActionStatus(request.operation, "error", "No Performance is loaded"));
      return;
    }
    HardwareSendPlan plan;
    std::string error;
    std::optional<std::span<const uint8_t, kVmemImageSize>> bank;
    // Without an internal bank, bank stays empty and the plan is made without it.
    if (internal) bank.emplace(internal->image);
    if (!PlanPerformanceForUnit(*performance, PartHardwareNames(*performance), {0, false, 0}, bank, plan, error)) {
      actions.SendResult(MakePresetActionStatus(request.operation, "error", error));
      return;
    }
    // The voice bank is written before the PCED, whose parts name voice numbers.
    messages = {BuildVmemBulk(0, plan.vmemImage), BuildPcedBulk(0, plan.pced)};
  } else {
    actions.SendResult(MakePresetActionStatus(request.operation, "error", "Unknown export target"));
    return;
  }

  const std::optional<fs::path> target = ChooseSmfTarget(actions, request, name);
  if (!target) {
    actions.SendResult(MakePresetActionStatus(request.operation, "cancelled", ""));
    return;
  }
  size_t size = 0;
  std::string error;
  if (!WriteSmf(*target, messages, size, error)) {
    actions.SendResult(MakePresetActionStatus(request.operation, "error", error));
    return;
  }
  actions.RememberWritablePath(*target);
  Log("SysEx: exported %s to '%s' (%d messages)", what.c_str(), PathToUtf8(*target).c_str(),
      static_cast<int>(messages.size()));
  nlohmann::json result = MakePresetActionStatus(request.operation, "ok", "");
  result["what"] = what;
  result["filePath"] = PathToUtf8(*target);
  // With the branches above, this is 3 for a voice and 2 for a Performance.
  result["sysexMessages"] = messages.size();
  actions.SendResult(result);
}

}  // namespace

// The handlers capture actions and state by reference, so both must outlive the registrations.
void RegisterSysExFileActions(PresetActions& actions, TransferStatePlug& state) {
  actions.Register("importSysExFile",
                   [&actions, &state](const PresetActionRequest& r) { ImportSysExFileAction(actions, state, r); });
  actions.Register("exportVoiceBankFile", [&actions](const PresetActionRequest& r) { ExportVoiceBankFile(actions, r); });
  actions.Register("exportSysExFile",
                   [&actions, &state](const PresetActionRequest& r) { ExportSysExFile(actions, state, r); });
}

// actions and transfers are captured by reference and must outlive the registration.
void RegisterSysExDumpAction(PresetActions& actions, TransferActionPlug& transfers) {
  actions.Register("dumpSysExFileToHardware", [&actions, &transfers](const PresetActionRequest& r) {
    DumpSysExFileToHardware(actions, transfers, r);
  });
}

}  // namespace tarn
