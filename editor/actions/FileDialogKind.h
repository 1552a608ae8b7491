#pragma once
// Which kind of file a dialog asks for; it picks the dialog's file filters
// and the extension a typed name gets.

namespace tarn {

enum class FileDialogKind : int {
  kPerformance = 0,
  kVoice = 1,
  kSysEx = 2,
  kStandardMidiFile = 3,
  kMidiMap = 4,
  kOctaveTuning = 5,
  kFullTuning = 6,
  kChordTable = 7,
  kProgramChangeTable = 8,
};

}  // namespace tarn
