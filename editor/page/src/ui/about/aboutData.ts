// What the About dialog lists: the version, the libraries the program is
// built with, and the page's own packages as the build wrote them into the
// page (an element "page-licenses" holding JSON).
export const PAGE_VERSION = '1.0.0';

export interface LibraryLicense {
  name: string;
  license: string;
  url: string;
}

export const CORE_LIBRARIES: readonly LibraryLicense[] = [
  { name: 'VST3 SDK (interfaces)', license: 'GPL-3.0 (or the Steinberg VST3 licence)', url: 'https://github.com/steinbergmedia/vst3sdk' },
  { name: 'JSON for Modern C++', license: 'MIT', url: 'https://github.com/nlohmann/json' },
  { name: 'RtAudio', license: 'MIT-style (RtAudio licence)', url: 'https://github.com/thestk/rtaudio' },
  { name: 'RtMidi', license: 'MIT-style (RtMidi licence)', url: 'https://github.com/thestk/rtmidi' },
  { name: 'JACK', license: 'LGPL-2.1', url: 'https://jackaudio.org/' },
  { name: 'WebKitGTK', license: 'LGPL-2.1 and BSD-2-Clause', url: 'https://webkitgtk.org/' },
  { name: 'GTK 3', license: 'LGPL-2.1-or-later', url: 'https://www.gtk.org/' },
  { name: 'stb', license: 'MIT or public domain', url: 'https://github.com/nothings/stb' },
];

export interface PackageLicense {
  name: string;
  version: string;
  license: string;
  publisher: string;
  repository: string | null;
}

const text = (value: unknown, fallback: string) => (typeof value === 'string' && value !== '' ? value : fallback);

// Only https addresses become links.
export const isHttpsUrl = (url: unknown): url is string => typeof url === 'string' && /^https:\/\/[^\s]+$/.test(url);

export function readPageLicenses(doc: Document): PackageLicense[] {
  const element = doc.getElementById('page-licenses');
  if (!element?.textContent) return [];
  try {
    const list = JSON.parse(element.textContent);
    if (!Array.isArray(list)) return [];
    return list.filter((p) => p && typeof p === 'object' && typeof p.name === 'string').map((p) => ({
      name: p.name,
      version: text(p.version, ''),
      license: text(p.license, 'UNKNOWN'),
      publisher: text(p.publisher, '-'),
      repository: isHttpsUrl(p.repository) ? p.repository : null,
    }));
  } catch {
    return [];
  }
}
