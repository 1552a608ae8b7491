// The licence list of the packages whose code or files end up in the built
// page: every package the bundle took a module from, plus the font packages
// whose files are inlined. Read from each package's own package.json.
import { readFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';

// "node_modules/@scope/name/..." or "node_modules/name/..." → the package name.
export function packageOfPath(path) {
  const at = path.lastIndexOf('node_modules/');
  if (at < 0) return null;
  const parts = path.slice(at + 'node_modules/'.length).split('/');
  if (parts[0].startsWith('@')) return parts.length > 1 ? `${parts[0]}/${parts[1]}` : null;
  return parts[0] || null;
}

// A repository field as an https address, or null.
export function repositoryUrl(repository) {
  let url = typeof repository === 'string' ? repository : repository?.url;
  if (typeof url !== 'string' || url === '') return null;
  url = url.trim();
  const shorthand = /^(?:github:)?([\w.-]+)\/([\w.-]+)$/.exec(url);
  if (shorthand) return `https://github.com/${shorthand[1]}/${shorthand[2]}`;
  url = url.replace(/^git\+/, '').replace(/^git:\/\//, 'https://').replace(/^ssh:\/\/git@/, 'https://')
    .replace(/^git@([^:]+):/, 'https://$1/').replace(/\.git$/, '');
  return /^https:\/\/[^\s"'<>]+$/.test(url) ? url : null;
}

function licenseText(license) {
  if (typeof license === 'string') return license;
  if (license && typeof license.type === 'string') return license.type;
  return 'UNKNOWN';
}

function publisherText(author) {
  if (typeof author === 'string') return author.replace(/\s*[<(].*$/, '').trim() || '-';
  if (author && typeof author.name === 'string') return author.name;
  return '-';
}

export function pageLicenses(pageDir, metafile, extraPackages = []) {
  const names = new Set(extraPackages);
  for (const input of Object.keys(metafile.inputs)) {
    const name = packageOfPath(input);
    if (name) names.add(name);
  }
  const list = [];
  for (const name of [...names].sort()) {
    const file = join(pageDir, 'node_modules', name, 'package.json');
    if (!existsSync(file)) continue;
    const pkg = JSON.parse(readFileSync(file, 'utf8'));
    list.push({
      name,
      version: String(pkg.version ?? ''),
      license: licenseText(pkg.license),
      publisher: publisherText(pkg.author),
      repository: repositoryUrl(pkg.repository),
    });
  }
  return list;
}
