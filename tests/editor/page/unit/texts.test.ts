// The text table: every key in both languages, placeholders kept in both.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { TEXTS } from '../../../../editor/page/src/i18n/texts';
import { lookupText } from '../../../../editor/page/src/i18n/lookup';

const KEYS = [
  'effectChainLockLocked', 'effectChainLockUnlocked', 'effectChainCopy', 'effectChainPaste', 'egCopy', 'egPaste',
  'freqCopy', 'freqPaste', 'moduleParamsCopy', 'moduleParamsPaste', 'clipboardCopyFailedTitle',
  'clipboardCopyFailedBody', 'clipboardPasteFailedTitle', 'clipboardReadFailedBody', 'midiLearnEntryTooltip',
  'midiLearnSetDefaultTooltip', 'midiLearnKnobModeTooltip', 'knobModeJumpDesc', 'knobModePickupDesc',
  'knobModeScalingDesc', 'presetSaveAs', 'presetSavePerformanceOverCapacity', 'presetLoad', 'presetPrevInFolder',
  'presetNextInFolder', 'resize', 'presetMenuPinOff', 'presetMenuPinOn', 'manualTooltip', 'manualOnline', 'manualPdf',
  'manualPdfMissingTitle', 'manualPdfMissingBody', 'manualPdfOpenFailedTitle', 'manualPdfOpenFailedBody',
  'filesSetAsideTitle', 'filesSetAsideBody',
  'dialogOk', 'dialogCancel', 'dialogSave', 'dialogClose', 'perfEditInSingleTitle', 'perfEditInSingleBody',
  'perfEditInSingleBodyDirty', 'perfEditInSingleConfirm', 'perfVoicesOverCapacity', 'perfVoiceMenuUseSingle',
  'perfVoiceMenuEditInSingle', 'perfVoiceMenuExport', 'perfVoiceEditedNote', 'perfChannelAllNote', 'libraryNoVoices', 'libraryNoPerformances',
  'perfHwTable', 'perfHwKey', 'perfHwKeyUnusedNote', 'perfHwUserTableEmptyNote', 'perfHwMidiRoutingNote',
  'perfHwRetriggerNote', 'perfHwPanNote', 'perfTableOctaveTitle', 'perfTableFullTitle', 'perfTableChordTitle',
  'perfTableProgramTitle', 'perfTableEmbeddedNote', 'perfTableTuningEmptyTitle', 'perfTableTuningEmptyBody',
  'perfTableInitEqual', 'perfTableInitIdentity', 'perfTableCopyPreset', 'perfTableReceive', 'perfTableSend',
  'perfTableLoadFile', 'perfTableSaveFile', 'perfTableFileNote', 'perfTableSavedTitle', 'perfTableNameChord',
  'perfTableSavedBody', 'perfTableSendNote', 'perfTableNoPortNote', 'perfTableTuningColumns', 'perfTableChordNote',
  'perfTableChordClear', 'perfTableProgramNote', 'perfTableDoneTitle', 'perfTableDoneBody', 'perfTableNameOctave',
  'perfTableNameFull', 'perfTableNameProgram', 'perfTableDoneHost', 'perfSendMenuItem', 'perfSendTitle',
  'perfSendOverwriteTitle', 'perfSendOverwriteSlots', 'perfSendOverwriteBody', 'perfSendOverwritePmem',
  'perfSendOverwriteAction', 'perfSendIntro', 'perfSendWaitingTitle', 'perfSendWaitingBody', 'perfSendDoneKept',
  'txSysexNeedPortsTitle', 'txSysexNeedPortsBody', 'perfSendDestination', 'perfSendStartSlot', 'perfSendStorePmem',
  'perfSendPreviewTitle', 'perfSendNoParts', 'perfSendNoFit', 'perfSendSameAs', 'perfSendNameOnUnit',
  'perfSendLfoOwnTo', 'perfSendLfoApprox', 'perfSendPanRounded', 'perfSendMuted', 'perfSendRcvOmni',
  'perfSendMaxNotesReduced', 'perfSendEditBuffer', 'perfSendEditBufferStoreHint', 'perfSendPmemLine',
  'perfSendDoneTitle', 'perfSendDoneBody', 'perfSendDoneBodyPmem', 'perfSendDoneHost', 'perfSendDoneHostNote',
  'perfSendMemoryProtectNote', 'perfSendMemoryProtectRestoredNote', 'perfSendMemoryProtectUnknownNote', 'dialogSend', 'txSysexImportFromFile',
  'txSysexImportVoicesFromHardware',
  'txSysexImportPerformancesFromHardware', 'txSysexImportCurrentVoice', 'txSysexImportCurrentPerformance',
  'txSysexExportVoice', 'txSysexExportPerformance', 'txSysexExportBankBuilder', 'txSysexDumpVoice',
  'txSysexDumpPerformance', 'txSysexDumpFile', 'bankBuilderTitle', 'bankBuilderDesc', 'bankBuilderColSlot',
  'bankBuilderColVoice', 'bankBuilderInit', 'bankBuilderResetToInit', 'bankBuilderCreate', 'bankBuilderDoneBody',
  'txSysexDumpFileDoneTitle', 'txSysexDumpFileDoneBody', 'txSysexDumpFileProtectNote', 'txSysexImportCompleteTitle',
  'txSysexImportErrorTitle', 'txSysexImportVoicesLine', 'txSysexImportPerformancesLine', 'txSysexImportUnresolved',
  'txSysexImportDuplicates', 'txSysexImportRejected', 'txSysexImportOutsideLibrary', 'txSysexHardwareImportLine',
  'txSysexKindVoices', 'txSysexKindPerformances', 'txSysexWaitingTitle', 'txSysexPerformanceReadBody',
  'txSysexPerformanceReadTitle',
  'txSysexWaitingBody', 'txSysexExportCompleteTitle', 'txSysexExportCompleteBody', 'dialogContinue',
  'presetErrorTitle', 'presetErrorFallback', 'midiPortMenuTooltip', 'midiPortInLabel', 'midiPortOutLabel',
  'midiPortNone', 'midiPortNoDevices', 'presetLibraryAccessErrorTitle', 'presetLibraryAccessErrorBody',
  'presetLibraryAccessErrorMacSteps', 'midiPortBusyTitle', 'midiPortOpenFailed', 'midiPortUnitNotFoundTitle',
  'midiPortUnitNotFoundBody', 'midiPortUnitNotFoundLine', 'midiPortRefusedWhileReading', 'txSendNotCheckedNote',
];

const placeholders = (text: string) => [...text.matchAll(/\{([A-Za-z0-9_]+)\}/g)].map((m) => m[1]).sort();

test('the table holds exactly the 186 keys, each with an English and a Japanese text', () => {
  assert.equal(KEYS.length, 186);
  assert.deepEqual(Object.keys(TEXTS).sort(), [...KEYS].sort());
  for (const [key, entry] of Object.entries(TEXTS)) {
    assert.ok(entry.en.trim() !== '', `${key} en`);
    assert.ok(entry.ja.trim() !== '', `${key} ja`);
    assert.deepEqual(placeholders(entry.ja), placeholders(entry.en), `${key}: the same placeholders in both`);
  }
});

test('the quoted texts are verbatim', () => {
  const rows: Array<[keyof typeof TEXTS, string, string]> = [
    ['effectChainLockLocked', 'Chain locked: patch load preserves effects', 'チェイン固定中: パッチ切替時もエフェクトを保持'],
    ['presetSaveAs', 'Save as…', '名前を付けて保存…'],
    ['presetPrevInFolder', 'Previous in folder', 'フォルダ内で前へ'],
    ['midiPortBusyTitle', 'MIDI Port', 'MIDI ポート'],
    ['midiPortOpenFailed', 'The port could not be selected because it is already in use.', 'ポートが既に使用中のため選択できません'],
    ['presetErrorTitle', 'Preset error', 'プリセットエラー'],
    ['presetErrorFallback', 'Preset operation failed.', 'プリセット操作に失敗しました。'],
    ['clipboardReadFailedBody', 'Failed to read the clipboard.', 'クリップボードを読み取れませんでした。'],
    ['dialogOk', 'OK', 'OK'],
    ['dialogCancel', 'Cancel', 'キャンセル'],
    ['txSysexKindVoices', 'Voices I01–I32', '音色 I01〜I32'],
    ['perfSendOverwriteSlots', 'Overwrite: {slots} ({count} voices)', '上書き対象: {slots}（{count} 音色）'],
    ['txSendNotCheckedNote', "Sent. The TX81Z's copy could not be checked: no MIDI input from it is selected.",
      '送信しました。TX81Z からの MIDI 入力が選ばれていないため、実機に保存された内容は確認できませんでした。'],
  ];
  for (const [key, en, ja] of rows) {
    assert.equal(TEXTS[key].en, en);
    assert.equal(TEXTS[key].ja, ja);
  }
});

test('placeholders are filled by name; one without a value stays as written', () => {
  assert.equal(
    lookupText('en', 'presetSavePerformanceOverCapacity').includes('Polyphony ({polyphony})'), true);
  assert.equal(lookupText('en', 'perfSendOverwriteSlots', { slots: 'I01–I03', count: 3 }), 'Overwrite: I01–I03 (3 voices)');
  assert.equal(lookupText('ja', 'perfSendNoFit', { slot: 'I05' }), 'I05 から {count} 個の音色を書くにはスロットが足りません。');
  assert.equal(lookupText('en', 'perfTableFileNote', { extension: '$&' }), 'Files: $& in Documents/Tarnwick/Tunings/');
});
