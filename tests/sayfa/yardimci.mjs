// Test harness for the launcher page: a real Chromium (Debian's, found on PATH),
// the page served from its own bytes at a fixed address, a stand-in for the
// web view bridge, and a record of every request the page makes.
import {existsSync, readFileSync} from 'node:fs';
import {delimiter, dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';

const burasi = dirname(fileURLToPath(import.meta.url));
export const SAYFA_YOLU = process.env.KV_SAYFA || join(burasi, '..', '..', 'resources', 'launcher.html');
export const SAYFA = readFileSync(SAYFA_YOLU);
export const ADRES = 'https://sayfa.yerel/launcher.html';

export function tarayiciBul() {
  if (process.env.KV_CHROMIUM) return process.env.KV_CHROMIUM;
  for (const klasor of (process.env.PATH || '').split(delimiter)) {
    for (const ad of ['chromium', 'chromium-browser']) {
      const yol = join(klasor, ad);
      if (klasor && existsSync(yol)) return yol;
    }
  }
  return null;
}

let chromium = null;
try {
  ({chromium} = await import('playwright-core'));
} catch {
  chromium = null;
}
const tarayiciYolu = tarayiciBul();
export const ATLA = !chromium ? 'playwright-core is not installed (run npm ci in tests/sayfa)' :
    !tarayiciYolu ? 'no chromium on PATH' : false;

export async function tarayiciAc() {
  return chromium.launch({
    executablePath: tarayiciYolu,
    // Scrollbars as the launcher's window has them: they take room, and the
    // screenshots show them.
    ignoreDefaultArgs: ['--hide-scrollbars'],
    args: ['--disable-gpu', '--disable-background-networking', '--disable-component-update',
      '--disable-default-apps', '--disable-sync', '--no-first-run', '--metrics-recording-only'],
  });
}

// Stands in for WebView2's window.chrome.webview: records what the page
// posts and hands objects to its message listeners as event.data.
function kopruKur() {
  const dinleyiciler = [];
  window.__gonderilen = [];
  window.chrome = window.chrome || {};
  window.chrome.webview = {
    postMessage(m) { window.__gonderilen.push(m); },
    addEventListener(tur, f) { if (tur === 'message') dinleyiciler.push(f); },
    removeEventListener() {},
  };
  window.__ilet = (veri) => {
    const olay = new MessageEvent('message', {data: veri});
    for (const f of dinleyiciler) f(olay);
  };
}

function gozcuKur() {
  window.__ihlaller = [];
  document.addEventListener('securitypolicyviolation', (e) => window.__ihlaller.push(e.violatedDirective));
}

// Opens the page in a fresh context. `kopru` false leaves window.chrome.webview
// out, as in an ordinary browser; `saat` installs Playwright's clock first.
// `hareket` keeps the page's animations, which otherwise stay off so that
// clicks need not wait for elements to settle.
export async function sayfaAc(tarayici, {kopru = true, saat = null, hareket = false, boyut = {width: 1280, height: 720}} = {}) {
  const baglam = await tarayici.newContext({viewport: boyut, deviceScaleFactor: 1,
    reducedMotion: hareket ? 'no-preference' : 'reduce'});
  const sayfa = await baglam.newPage();
  const istekler = [];
  const hatalar = [];
  baglam.on('request', (r) => {
    if (r.url() !== ADRES) istekler.push(r.url());
  });
  await baglam.route('**/*', (yon) => {
    if (yon.request().url() === ADRES) {
      return yon.fulfill({status: 200, contentType: 'text/html', body: SAYFA});
    }
    return yon.abort();
  });
  sayfa.on('pageerror', (e) => hatalar.push(String(e)));
  await sayfa.addInitScript(gozcuKur);
  if (kopru) await sayfa.addInitScript(kopruKur);
  if (saat) {
    // Installed clocks run on their own; pausing before the page loads makes
    // every timer of the page start from the given time exactly.
    const an = new Date(saat.time).getTime();
    await sayfa.clock.install({time: an - 1000});
    await sayfa.clock.pauseAt(an);
  }
  await sayfa.goto(ADRES);

  const s = {
    sayfa, istekler, hatalar,
    ilet: (veri) => sayfa.evaluate((v) => window.__ilet(v), veri),
    gonderilen: () => sayfa.evaluate(() => window.__gonderilen.slice()),
    sifirla: () => sayfa.evaluate(() => { window.__gonderilen.length = 0; }),
    yazi: (id) => sayfa.evaluate((i) => document.getElementById(i).textContent, id),
    gizli: (id) => sayfa.evaluate((i) => {
      const e = document.getElementById(i);
      return e.hidden || getComputedStyle(e).display === 'none';
    }, id),
    kapali: (id) => sayfa.evaluate((i) => document.getElementById(i).disabled, id),
    tikla: (secici) => sayfa.click(secici),
    icerik: (belge) => s.ilet({t: 'icerik', metin: typeof belge === 'string' ? belge : JSON.stringify(belge)}),
    // Leaves the page as it found it: no request, no script error, no CSP breach.
    async kapat() {
      const ihlaller = await sayfa.evaluate(() => window.__ihlaller);
      await baglam.close();
      return {istekler, hatalar, ihlaller};
    },
  };
  return s;
}

export function durum(asama, alanlar = {}) {
  return {t: 'durum', asama, mesaj: '', yuzde: 0, i: 0, n: 0, dosya: '', surum: '', launcher: false, ...alanlar};
}
