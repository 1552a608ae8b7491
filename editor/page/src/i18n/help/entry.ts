// The shape of a help entry and a short way to write one in both languages.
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

// A title and paragraphs per language, optionally with modes ([label,
// English text, Japanese text, icon]).
export function entry(
  enTitle: string, en: string[], jaTitle: string, ja: string[],
  modes?: Array<[string, string, string, string?]>,
): HelpEntry {
  const modesIn = (lang: 1 | 2) =>
    modes?.map(([label, enDesc, jaDesc, icon]) => ({ label, desc: lang === 1 ? enDesc : jaDesc, ...(icon ? { icon } : {}) }));
  return {
    en: { fullName: enTitle, description: en, ...(modes ? { modes: modesIn(1) } : {}) },
    ja: { fullName: jaTitle, description: ja, ...(modes ? { modes: modesIn(2) } : {}) },
  };
}
