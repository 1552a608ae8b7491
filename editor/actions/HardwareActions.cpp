/*
 * Registers five preset actions that move data between the editor and a TX81Z through the transfer
 * plug: sending the active Performance, requesting dumps, sending the single voice, sending one
 * table, and importing a voice or performance bank into a folder. Each handler reads its JSON
 * body, refuses when a transfer is busy or input is missing, and answers through
 * actions.SendResult, either at once or by handing a plan or job to the plug. Requests that need a
 * settled unit mode pass through WaitsForUnitMode, which re-dispatches a serialized body later, so
 * every handler must be able to run again from its start with that body.
 */
#include "editor/actions/HardwareActions.h"

#include <array>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/FileIo.h"
#include "core/base/JsonIo.h"
#include "core/base/Log.h"
#include "editor/actions/PresetActionArgs.h"
#include "midi/PerformanceSend.h"
#include "midi/UnitReadBack.h"
#include "patch/SysExClassifier.h"
#include "patch/PerformancePublishing.h"
#include "patch/Tx81zMessages.h"
#include "patch/Tx81zTableMessages.h"
#include "patch/Tx81zVoicePacking.h"
#include "patch/VoiceFile.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;

constexpr const char* kTransferBusy = "A transfer to the TX81Z is still in progress";
constexpr const char* kRequestNotSent =
    "Sending the dump request to the MIDI OUT port failed. Check the MIDI OUT selection.";
// Channels are 0-based here; log messages print them plus one.
constexpr int kLastChannel = 15;
// Expectation codes handed to ArmReplyWindow; only the "vced" request uses the voice code.
constexpr int kExpectDump = 1;
constexpr int kExpectVoice = 2;

// An optional "channel": used when of integer type within 0..15, else the link's.
int RequestChannel(const nlohmann::json& body, TransferActionPlug& transfers) {
  return JsonIntFieldInRange(body, "channel", kLastChannel) ? JsonIntField(body, "channel", 0)
                                                           : transfers.LinkBasicChannel();
}

nlohmann::json StartedResult(const std::string& operation, const std::string& kind, TransferActionPlug& transfers) {
  // Adds where the request went (transport and both port names) to an ok status.
  nlohmann::json result = MakePresetActionStatus(operation, "ok", "");
  result["kind"] = kind;
  result["transport"] = transfers.Transport();
  result["portName"] = transfers.OutputPortName();
  result["inPort"] = transfers.InputPortName();
  return result;
}

// Asked while the link does not know the unit's mode, the request waits
// until the link has learned the mode the unit is in (needed kUnknown) or
// brought it into needed, and then runs again as body asks; or it is
// refused. True when it waits.
bool WaitsForUnitMode(PresetActions& actions, TransferActionPlug& transfers, const PresetActionRequest& request,
                      UnitMode needed, const std::string& what, const nlohmann::json& body) {
  // The retry captures the body as a dumped JSON string, so it outlives the request; on retry
  // HandlePresetAction parses it and the handler runs anew. Both lambdas hold actions by
  // reference, so it must outlive the wait. A refusal is reported under the original operation
  // name.
  return transfers.WaitForUnitMode(
      needed, what, [&actions, again = body.dump()] { actions.HandlePresetAction(again); },
      [&actions, operation = request.operation](const std::string& message) {
        actions.SendResult(MakePresetActionStatus(operation, "error", message));
      });
}

void SendPerformanceToHardware(PresetActions& actions, TransferActionPlug& transfers,
                               const PresetActionRequest& request) {
  PendingPerformanceSend pending;
  pending.startSlot = JsonIntField(request.body, "startSlot", 0);
  pending.storePmem = JsonBoolField(request.body, "storePmem", true);
  pending.pmemSlot = JsonIntField(request.body, "pmemSlot", 0);
  const int channel = JsonIntField(request.body, "channel", -1);
  // A missing channel (default -1) or one beyond 15 falls back to the link's basic channel.
  pending.channel = channel >= 0 && channel <= kLastChannel ? channel : transfers.LinkBasicChannel();

  // The checks run in order: active Performance, busy link, plan, unit mode, request send; each
  // failure answers with an error and stops.
  const std::optional<Performance> performance = transfers.ActivePerformance();
  if (!performance) {
    actions.SendResult(MakePresetActionStatus(request.operation, "error", "No Performance is active"));
    return;
  }
  if (transfers.TransferInProgress() || transfers.PerformanceSendPending()) {
    actions.SendResult(MakePresetActionStatus(request.operation, "error", kTransferBusy));
    return;
  }
  HardwareSendPlan plan;
  std::string error;
  // The plan is built before any mode wait so that a plan error is reported at once; here it only
  // supplies the slot count for the log.
  if (!PlanPerformanceForUnit(*performance, PartHardwareNames(*performance),
                              {pending.startSlot, pending.storePmem, pending.pmemSlot}, std::nullopt, plan, error)) {
    actions.SendResult(MakePresetActionStatus(request.operation, "error", error));
    return;
  }
  // When it waits, the rerun repeats every check above with the same body.
  if (WaitsForUnitMode(actions, transfers, request, UnitMode::kPerformance, "Performance send", request.body)) return;
  // Only the voice bank request goes out here; the pending send, with waitingFor reset to 0, is
  // then handed to BeginPerformanceSend.
  if (!transfers.SendToUnit(BuildVmemRequest(pending.channel))) {
    actions.SendResult(MakePresetActionStatus(request.operation, "error", kRequestNotSent));
    return;
  }
  transfers.ArmReplyWindow(kExpectDump);
  pending.waitingFor = 0;
  // PF prints 0 when the performance memory is not stored.
  Log("Performance: send to TX81Z (ch %d, I%02d.. x%d, PF %d) -> reading the unit's I bank first%s",
      pending.channel + 1, pending.startSlot + 1, plan.slotsUsed, pending.storePmem ? pending.pmemSlot + 1 : 0,
      pending.storePmem ? ", then its performance memory" : "");
  transfers.BeginPerformanceSend(pending);
}

void RequestHardwareDump(PresetActions& actions, TransferActionPlug& transfers, const PresetActionRequest& request) {
  const std::string kind = GetJsonString(request.body, "kind", "");
  const int channel = RequestChannel(request.body, transfers);
  // "pced" builds no request here and sends no started result; the dump job, given an empty
  // folder, takes it from there.
  if (kind == "pced") {
    if (WaitsForUnitMode(actions, transfers, request, UnitMode::kUnknown, "Performance read", request.body)) return;
    transfers.StartDumpJob(channel, {});
    return;
  }
  std::vector<uint8_t> message;
  // Each kind maps to its request builder; "vced" uses the ACED request and both micro tuning
  // kinds share one builder, flagged for the full table.
  if (kind == "vmem") {
    message = BuildVmemRequest(channel);
  } else if (kind == "pmem") {
    message = BuildPmemRequest(channel);
  } else if (kind == "vced") {
    message = BuildAcedRequest(channel);
  } else if (kind == "microTuneOctave" || kind == "microTuneFull") {
    message = BuildMicroTuneRequest(channel, kind == "microTuneFull");
  } else if (kind == "programTable") {
    message = BuildProgramTableRequest(channel);
  } else if (kind == "effect") {
    message = BuildEffectRequest(channel);
  } else {
    actions.SendResult(MakePresetActionStatus(request.operation, "error", "Unknown dump kind"));
    return;
  }
  if (!transfers.SendToUnit(message)) {
    actions.SendResult(MakePresetActionStatus(request.operation, "error", kRequestNotSent));
    return;
  }
  // The reply window is armed and the sent request is claimed for reading answers before the
  // started result goes back.
  transfers.ArmReplyWindow(kind == "vced" ? kExpectVoice : kExpectDump);
  transfers.ClaimReadAnswers(message);
  actions.SendResult(StartedResult(request.operation, kind, transfers));
}

void DumpVoiceToHardware(PresetActions& actions, TransferActionPlug& transfers, const PresetActionRequest& request) {
  if (transfers.TransferInProgress()) {
    actions.SendResult(MakePresetActionStatus(request.operation, "error", kTransferBusy));
    return;
  }
  // The voice goes into the edit buffer of a unit in single mode, which
  // then plays it.
  if (WaitsForUnitMode(actions, transfers, request, UnitMode::kSingle, "voice send", request.body)) return;
  // The channel is read only after the mode wait, so a rerun reads it from the replayed body.
  const int channel = RequestChannel(request.body, transfers);
  PresetActionPlug& plug = actions.Plug();
  const VoiceParams voice = VoiceParamsFromParams(plug.VoiceParams());
  const std::string name = GetJsonString(request.body, "name", "Init");
  // The name, "Init" when absent, is set on the plug before it is packed into ten hardware
  // characters with ten spaces as the fallback.
  plug.SetPatchName(name);
  constexpr std::array<char, kVoiceNameBytes> kBlankName = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
  const std::array<char, kVoiceNameBytes> name10 = HardwareName10(name, kBlankName);
  std::array<uint8_t, kVcedSize> vced{};
  std::array<uint8_t, kAcedSize> aced{};
  EncodeVcedAced(voice, std::string_view(name10.data(), name10.size()), vced, aced);

  nlohmann::json result = MakePresetActionStatus(request.operation, "ok", "");
  result["transport"] = transfers.Transport();
  result["portName"] = transfers.OutputPortName();
  result["channel"] = channel;
  Log("SysEx: dumping the Single voice to the TX81Z edit buffer (ch %d)", channel + 1);
  TransferPlan plan;
  // The edit buffer gets the ACED bulk, then the VCED bulk, then the operator enable change, in
  // this order.
  plan.messages = {BuildAcedBulk(channel, aced), BuildVcedBulk(channel, vced),
                   BuildOperatorEnableChange(channel, OperatorEnableMask(voice))};
  transfers.StartTransfer(std::move(plan), std::move(result));
}

// One table of the active Performance into the unit's memory as one paced
// transfer, the unit's copy checked while the link hears it. Unless the
// unit is known to have Memory Protect off, protect goes off before the
// bulk, and on again as the batch's last message when the unit was known to
// have it on: a unit left unprotected loses its memories to the next stray
// bulk, but a setting that was not known is not guessed.
void DumpTableToHardware(PresetActions& actions, TransferActionPlug& transfers, const PresetActionRequest& request) {
  if (transfers.TransferInProgress()) {
    actions.SendResult(MakePresetActionStatus(request.operation, "error", kTransferBusy));
    return;
  }
  const std::string table = GetJsonString(request.body, "table", "");
  // Table dumps always use the link's basic channel; no channel is read from the body.
  const int channel = transfers.LinkBasicChannel();
  std::vector<uint8_t> bulk;
  {
    UiPatchState state = actions.Plug().PatchState();
    // The state mutex is held only while the bulk is built; the pending Performance is passed only
    // when active, otherwise null.
    std::lock_guard<std::mutex> lock(state.stateMutex);
    const PendingPerformance& pending = state.performance.mPendingPerformance;
    bulk = BuildTableSysEx(table, channel, pending.active ? &pending.performance : nullptr);
  }
  // An empty bulk means nothing to send; the message depends on whether the program table was
  // asked for.
  if (bulk.empty()) {
    actions.SendResult(MakePresetActionStatus(
        request.operation, "error",
        table == "program" ? "No Performance is active" : "This table has not been received or edited yet"));
    return;
  }
  const bool viaPort = transfers.Transport() == "port";
  // Memory Protect is known (0 or 1) only over a port; otherwise it counts as unknown (-1). The
  // cases: 0 sends the bulk alone, 1 sends off, bulk, on, and -1 sends off and bulk.
  const int protect = viaPort ? transfers.UnitMemoryProtect() : -1;
  const bool lift = protect != 0;
  const bool restore = protect == 1;
  TransferPlan plan;
  std::vector<std::size_t> resend;
  if (lift) {
    plan.messages.push_back(BuildMemoryProtectChange(channel, false));
    resend.push_back(0);
  }
  const SysExMessageInfo info = ClassifySysEx(bulk.data(), bulk.size());
  // Pushed before the bulk is appended, so it is the bulk's index: with protect lifted, resend
  // becomes {0, 1} and the check refers to message 1.
  resend.push_back(plan.messages.size());
  plan.checks.push_back(ReadBackCheck(info.kind, channel, info.data, plan.messages.size(), resend));
  plan.messages.push_back(std::move(bulk));
  if (restore) {
    // closingFrom marks the protect-on message, index 2 in that case.
    plan.closingFrom = plan.messages.size();
    plan.messages.push_back(BuildMemoryProtectChange(channel, true));
  }

  nlohmann::json result = MakePresetActionStatus(request.operation, "ok", "");
  result["table"] = table;
  result["transport"] = transfers.Transport();
  result["portName"] = transfers.OutputPortName();
  result["memoryProtectOff"] = lift;
  result["memoryProtectRestored"] = restore;
  // Flags that protect was turned off and left off because its setting was not known.
  if (lift && !restore) result["memoryProtectUnknown"] = true;
  Log("SysEx: dumping the %s table to the TX81Z%s", table.c_str(),
      !lift      ? ""
      : restore ? " (memory protect off first, on again after)"
                : " (memory protect off first; its setting was not known)");
  transfers.StartTransfer(std::move(plan), std::move(result));
}

void ImportFromHardware(PresetActions& actions, TransferActionPlug& transfers, const PresetActionRequest& request) {
  const std::string kind = GetJsonString(request.body, "kind", "");
  if (kind != "vmem" && kind != "pmem") {
    actions.SendResult(MakePresetActionStatus(request.operation, "error", "Unknown import kind"));
    return;
  }
  if (transfers.VoiceImportPending()) {
    actions.SendResult(MakePresetActionStatus(request.operation, "error", "An import from the TX81Z is still waiting"));
    return;
  }
  const bool voices = kind == "vmem";
  fs::path folder;
  const std::string status = actions.ResolveFolderArgument(
      request.body, "folder", voices ? request.folders.voices : request.folders.performances,
      voices ? "Choose the folder for the TX81Z voices I01-I32" : "Choose the folder for the TX81Z Performances PF01-PF24",
      request.folders, folder);
  // "cancelled" means the user backed out; any other non-empty status is reported as a folder that
  // could not be created.
  if (status == "cancelled") {
    actions.SendResult(MakePresetActionStatus(request.operation, "cancelled", ""));
    return;
  }
  if (!status.empty()) {
    actions.SendResult(MakePresetActionStatus(request.operation, "error", "The chosen folder could not be created"));
    return;
  }
  const int channel = RequestChannel(request.body, transfers);
  // The chosen folder is written into the retried body so a rerun after the mode wait does not ask
  // for a folder again.
  nlohmann::json again = request.body;
  again["folder"] = PathToUtf8(folder);
  if (WaitsForUnitMode(actions, transfers, request, UnitMode::kUnknown,
                       voices ? "voice import" : "performance memory import", again)) {
    return;
  }
  // Performance memory goes through the dump job with the folder; voices send the bank request and
  // then start the voice import.
  if (!voices) {
    transfers.StartDumpJob(channel, folder);
    return;
  }
  if (!transfers.SendToUnit(BuildVmemRequest(channel))) {
    actions.SendResult(MakePresetActionStatus(request.operation, "error", kRequestNotSent));
    return;
  }
  transfers.ArmReplyWindow(kExpectDump);
  transfers.BeginVoiceImport(folder, channel);
  actions.SendResult(StartedResult(request.operation, kind, transfers));
}

}  // namespace

// Each lambda holds actions and transfers by reference, so both must outlive the registration.
void RegisterHardwareActions(PresetActions& actions, TransferActionPlug& transfers) {
  actions.Register("sendPerformanceToHardware", [&actions, &transfers](const PresetActionRequest& r) {
    SendPerformanceToHardware(actions, transfers, r);
  });
  actions.Register("requestHardwareDump", [&actions, &transfers](const PresetActionRequest& r) {
    RequestHardwareDump(actions, transfers, r);
  });
  actions.Register("dumpVoiceToHardware", [&actions, &transfers](const PresetActionRequest& r) {
    DumpVoiceToHardware(actions, transfers, r);
  });
  actions.Register("dumpTableToHardware", [&actions, &transfers](const PresetActionRequest& r) {
    DumpTableToHardware(actions, transfers, r);
  });
  actions.Register("importFromHardware", [&actions, &transfers](const PresetActionRequest& r) {
    ImportFromHardware(actions, transfers, r);
  });
}

}  // namespace tarn
