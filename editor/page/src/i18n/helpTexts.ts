// The help entries behind the page's labels, in English and Japanese. Their
// paragraphs and mode descriptions may use the small help markup
// ("**bold**", `mono`); a language without its part shows the English one.
import { COMMON_PARAMS, OPERATOR_PARAMS, voiceParamRow } from '../model/voiceParams';
import type { Lang } from '../stores/uiPrefsStore';
import type { HelpEntry, HelpPart } from './help/entry';
import { OPERATOR_HELP_BY_ID } from './help/operatorHelp';
import { COMMON_HELP_BY_ID } from './help/commonHelp';
import { PAGE_HELP } from './help/pageHelp';
import { EFFECT_HELP } from './help/effectHelp';

export type { HelpEntry, HelpMode, HelpPart } from './help/entry';

// By row k of the operator table (shared by all four operators) and of the
// voice-common table.
export const OPERATOR_HELP: Partial<Record<number, HelpEntry>> = Object.fromEntries(
  OPERATOR_PARAMS.map((row, k) => [k, OPERATOR_HELP_BY_ID[row.id]]),
);
export const COMMON_HELP: Partial<Record<number, HelpEntry>> = Object.fromEntries(
  COMMON_PARAMS.map((row, k) => [k, COMMON_HELP_BY_ID[row.id]]),
);
export const KEYED_HELP: Partial<Record<string, HelpEntry>> = { ...PAGE_HELP, ...EFFECT_HELP };

// The entry of a label: an operator parameter's entry is shared by all four
// operators, so a parameter index finds it through its row.
export type HelpRef = { key: string } | { operatorK: number } | { commonK: number };

export function findHelpEntry(ref: HelpRef): HelpEntry | undefined {
  if ('key' in ref) return KEYED_HELP[ref.key];
  if ('operatorK' in ref) return OPERATOR_HELP[ref.operatorK];
  return COMMON_HELP[ref.commonK];
}

// The part to show: each field of the current language, else the English one.
export function helpPartFor(entry: HelpEntry, lang: Lang): HelpPart {
  const ja = lang === 'ja' ? entry.ja : undefined;
  return {
    fullName: ja?.fullName ?? entry.en.fullName,
    description: ja?.description ?? entry.en.description,
    modes: ja?.modes ?? entry.en.modes,
  };
}

// The entry of a voice parameter by its index: operator n's parameter k is
// (n - 1) x 19 + k, the voice-common parameter k is 76 + k.
export function helpRefForParam(index: number): HelpRef | undefined {
  const found = voiceParamRow(index);
  if (!found) return undefined;
  return found.operator > 0 ? { operatorK: found.k } : { commonK: found.k };
}
