// The help entries behind the page's labels, in English and Japanese. Their
// paragraphs and mode descriptions may use the small help markup
// ("**bold**", `mono`); a language without its part shows the English one.
import { CommonK, OpK } from '../model/voiceParams';
import type { Lang } from '../stores/uiPrefsStore';

export interface HelpMode {
  label: string;
  desc: string;
  icon?: string;
}

export interface HelpPart {
  fullName?: string;
  description?: string[];
  modes?: HelpMode[];
}

export interface HelpEntry {
  en: HelpPart;
  ja?: HelpPart;
}

export const OPERATOR_HELP: Partial<Record<number, HelpEntry>> = {
  [OpK.detune]: {
    en: {
      fullName: 'DET — Detune',
      description: [
        'Shifts the operator a few cents up or down, in seven steps from -3 to +3 (0 = no shift).',
        'Detuning a carrier against another one gives a slow **beating**, as two slightly apart strings do.',
      ],
    },
    ja: {
      fullName: 'DET — デチューン',
      description: [
        'オペレータの音程を数セントだけ上下にずらします。-3 から +3 までの 7 段階です (0 = ずらさない)。',
        'キャリア同士を少しずらすと、わずかに音程の違う 2 本の弦のようなゆっくりした**うなり**が生まれます。',
      ],
    },
  },
};

export const COMMON_HELP: Partial<Record<number, HelpEntry>> = {
  [CommonK.algorithm]: {
    en: {
      fullName: 'ALG — Algorithm (operator routing)',
      description: [
        'Chooses how the four operators are wired together: which ones modulate which, and which ones reach the output.',
        'Operators that reach the output are **carriers**; the others are **modulators** and shape the carriers\' tone.',
      ],
    },
    ja: {
      fullName: 'ALG — アルゴリズム (オペレータの結線)',
      description: [
        '4 つのオペレータの結線を選びます: どのオペレータがどれを変調し、どれが出力に届くか。',
        '出力に届くオペレータが**キャリア**、それ以外は**モジュレータ**で、キャリアの音色を形作ります。',
      ],
    },
  },
};

export const KEYED_HELP: Partial<Record<string, HelpEntry>> = {
  masterTune: {
    en: {
      fullName: 'MASTER TUNE — global tuning (−64 … +63)',
      description: [
        'Shifts the pitch of everything the plug-in plays. 0 = A440, one step = 1/64 semitone, ±64 ≈ ±1 semitone.',
        'Turn the wheel over the value for 3 steps a notch; double-click it to return to `0`.',
      ],
    },
    ja: {
      fullName: 'MASTER TUNE — 全体のチューニング (−64 … +63)',
      description: [
        'プラグインが鳴らすすべての音の高さをずらします。0 = A440、1 ステップ = 1/64 半音、±64 ≈ ±1 半音。',
        '値の上でホイールを回すと 1 ノッチで 3 ステップ動きます。ダブルクリックで `0` に戻ります。',
      ],
    },
  },
};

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
