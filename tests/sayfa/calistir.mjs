// CTest's entry to the page tests: skips (exit 77) with the reason when the
// browser or the npm packages are missing, else runs node's test runner.
import {spawnSync} from 'node:child_process';
import {existsSync} from 'node:fs';
import {dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';
import {tarayiciBul} from './yardimci.mjs';

const burasi = dirname(fileURLToPath(import.meta.url));
if (!existsSync(join(burasi, 'node_modules', 'playwright-core'))) {
  console.log('SKIPPED: tests/sayfa/node_modules is missing; run "npm ci" in tests/sayfa (scripts/test.sh does)');
  process.exit(77);
}
if (!tarayiciBul()) {
  console.log('SKIPPED: no chromium on PATH (Debian package chromium)');
  process.exit(77);
}
const sonuc = spawnSync(process.execPath, ['--test', join(burasi, 'sayfa.test.mjs')], {stdio: 'inherit'});
process.exit(sonuc.status === null ? 1 : sonuc.status);
