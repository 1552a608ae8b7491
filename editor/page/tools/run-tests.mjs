// Bundles the page's tests (TypeScript) with esbuild and runs them with
// node's own test runner; the exit code is the runner's.
//
//   node tools/run-tests.mjs --src TESTS_DIR --out BUNDLE_DIR [--file NAME.test.ts] [-- node test flags]
import { readdirSync, mkdirSync, rmSync } from 'node:fs';
import { join, resolve, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { spawnSync } from 'node:child_process';
import * as esbuild from 'esbuild';

const pageDir = resolve(dirname(fileURLToPath(import.meta.url)), '..');

function argument(name) {
  const at = process.argv.indexOf(name);
  return at >= 0 && at + 1 < process.argv.length ? process.argv[at + 1] : null;
}

const srcDir = resolve(argument('--src'));
const outDir = resolve(argument('--out'));
const only = argument('--file');
const tests = readdirSync(srcDir).filter((f) => f.endsWith('.test.ts') && (only === null || f === only)).sort();
if (tests.length === 0) {
  console.error(`no tests in ${srcDir}${only ? ` named ${only}` : ''}`);
  process.exit(1);
}
rmSync(outDir, { recursive: true, force: true });
mkdirSync(outDir, { recursive: true });

await esbuild.build({
  absWorkingDir: pageDir,
  entryPoints: tests.map((f) => join(srcDir, f)),
  outdir: outDir,
  outExtension: { '.js': '.mjs' },
  bundle: true,
  platform: 'node',
  format: 'esm',
  target: ['node20'],
  sourcemap: 'inline',
  nodePaths: [join(pageDir, 'node_modules')],
  external: ['playwright-core'],
  loader: { '.png': 'dataurl' },
  define: { 'process.env.NODE_ENV': '"test"' },
  jsx: 'automatic',
  logLevel: 'warning',
  // Bundled CommonJS packages call require(); give the ESM bundle one.
  banner: { js: "import { createRequire as __tarnRequire } from 'node:module'; const require = __tarnRequire(import.meta.url);" },
});

const extra = process.argv.includes('--') ? process.argv.slice(process.argv.indexOf('--') + 1) : [];
const files = tests.map((f) => join(outDir, f.replace(/\.ts$/, '.mjs')));
// TAP: one line per test and the failure's details, readable in CI logs
// whether or not the output is a terminal.
const run = spawnSync(process.execPath, ['--enable-source-maps', '--test', '--test-reporter=tap', ...extra, ...files], {
  stdio: 'inherit',
  env: { ...process.env, TARN_PAGE_DIR: pageDir },
});
process.exit(run.status ?? 1);
