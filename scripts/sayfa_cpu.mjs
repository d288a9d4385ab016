#!/usr/bin/env node
// Idle CPU of the launcher page: the page at 1280x720 in headless Chromium (Debian's,
// driven by the page tests' harness), brought to the up-to-date state with a full
// content document, left to settle, then measured over consecutive windows of seconds:
//   - the renderer's main-thread work (CDP Performance.getMetrics TaskDuration),
//     plus layout and style counts, which compositor-only animation keeps near zero;
//   - CPU time of every Chromium process of this run (utime + stime of all
//     descendants of this node process in /proc), compositor and raster included.
// Prints both as a share of one core. Needs `npm ci` in tests/sayfa first.
//   node scripts/sayfa_cpu.mjs [--sure 5] [--tekrar 4] [--boyut 1280x720] [--sayfa yol.html]
// (KV_SAYFA names another page file as well, e.g. an older copy to compare.)
import {readFileSync, readdirSync} from 'node:fs';
import {execSync} from 'node:child_process';

const arg = (ad, varsayilan) => {
  const i = process.argv.indexOf('--' + ad);
  return i > 0 && i + 1 < process.argv.length ? process.argv[i + 1] : varsayilan;
};
const sayfaDosyasi = arg('sayfa', null);
if (sayfaDosyasi) process.env.KV_SAYFA = sayfaDosyasi;
const sure = Number(arg('sure', '5'));
const [genislik, yukseklik] = arg('boyut', '1280x720').split('x').map(Number);
const tekrar = Number(arg('tekrar', '4'));

// The harness reads KV_SAYFA when it loads, so it is imported after the arguments.
const {ATLA, SAYFA_YOLU, durum, sayfaAc, tarayiciAc} = await import('../tests/sayfa/yardimci.mjs');
if (ATLA) {
  console.error('cannot measure: ' + ATLA);
  process.exit(2);
}

const TIK = Number(execSync('getconf CLK_TCK').toString().trim()) || 100;

// CPU seconds used so far by every process below this one (Chromium and its
// helpers), in all and by Chromium's process type (browser, gpu-process, renderer...).
function torunlarinCpusu() {
  const ebeveyn = new Map(), zaman = new Map(), tur = new Map();
  for (const ad of readdirSync('/proc')) {
    if (!/^\d+$/.test(ad)) continue;
    let stat;
    try { stat = readFileSync(`/proc/${ad}/stat`, 'utf8'); } catch { continue; }
    // The command name may hold blanks and parentheses: fields start after the last ')'.
    const alanlar = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    ebeveyn.set(Number(ad), Number(alanlar[1]));
    zaman.set(Number(ad), (Number(alanlar[11]) + Number(alanlar[12])) / TIK);
    let komut = '';
    try { komut = readFileSync(`/proc/${ad}/cmdline`, 'utf8'); } catch { /* gone meanwhile */ }
    const m = /--type=([a-z-]+)/.exec(komut);
    tur.set(Number(ad), m ? m[1] : 'browser');
  }
  const sonuc = {toplam: 0};
  for (const [pid, t] of zaman) {
    for (let p = ebeveyn.get(pid); p; p = ebeveyn.get(p)) {
      if (p === process.pid) {
        sonuc.toplam += t;
        sonuc[tur.get(pid)] = (sonuc[tur.get(pid)] || 0) + t;
        break;
      }
    }
  }
  return sonuc;
}

const SITE = 'https://www.qorvan.com';
const BELGE = {
  baglantilar: {site: SITE, kayit: SITE + '/kayit', sifirlama: SITE + '/sifre', discord: 'https://discord.gg/qorvan', destek: SITE + '/destek'},
  duyurular: [1, 2, 3, 4, 5].map((n) => ({no: n, baslik: 'Haber ' + n, ozet: 'Haberin özeti ' + n, kategori: ['Etkinlik', 'Duyuru', 'Yama'][n % 3], tarih: `2026-0${n}-0${n}`})),
  haberler: [{surum: '1.4.0', baslik: 'Ejder Geçidi', tarih: '2026-12-09', satirlar: ['Yeni zindan', 'Denge ayarları']}],
  etkinlikler: [{baslik: 'Kale Kuşatması', aciklama: 'Her cumartesi', baslangic: '2026-12-09T18:30:00'}],
};

const metrik = async (cdp) => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
const bekle = (ms) => new Promise((r) => setTimeout(r, ms));
const yuzde = (v) => (v * 100).toFixed(1) + ' %';

// One page in the up-to-date state, sampled every half second for `tekrar`
// consecutive windows of `sure` seconds: the page's decorative motion comes in
// turns, so the figures are the mean over the whole run, each window, and the
// worst window of that length anywhere in the run (sliding by half a second).
const adim = 500;  // ms between samples
const tarayici = await tarayiciAc();
let ornekler = [], son;
try {
  const s = await sayfaAc(tarayici, {hareket: true, boyut: {width: genislik, height: yukseklik}});
  await s.ilet({t: 'ayar', launcher: '0.1.0', baslik: 'Qorvan'});
  await s.icerik(BELGE);
  await s.ilet(durum('guncel', {mesaj: 'Oyun güncel.', surum: '1.4.2'}));
  const cdp = await s.sayfa.context().newCDPSession(s.sayfa);
  await cdp.send('Performance.enable', {timeDomain: 'timeTicks'});
  await bekle(1500);  // entry animations and the bar's transition end
  const adet = Math.round((tekrar * sure * 1000) / adim);
  const pencereAdim = Math.round((sure * 1000) / adim);
  for (let k = 0; k <= adet; k++) {
    // The renderer's own counters only at window edges: asking for them costs the page a little.
    ornekler.push({t: performance.now() / 1000, cpu: torunlarinCpusu(), m: k % pencereAdim === 0 ? await metrik(cdp) : null});
    if (k < adet) await bekle(adim - ((performance.now() - ornekler[0].t * 1000) % adim));
  }
  son = await s.kapat();
} finally {
  await tarayici.close();
}
if (son.hatalar.length || son.istekler.length || son.ihlaller.length) {
  console.error('the page misbehaved while measured:', son);
  process.exit(1);
}

function aralik(a, b) {
  const x = ornekler[a], y = ornekler[b], duvar = y.t - x.t;
  const turler = Object.keys(y.cpu).filter((k) => k !== 'toplam' && (y.cpu[k] - (x.cpu[k] || 0)) > 0)
      .map((k) => `${k} ${yuzde((y.cpu[k] - (x.cpu[k] || 0)) / duvar)}`).join(', ');
  const fark = (ad) => (x.m && y.m ? (y.m[ad] - x.m[ad]) / duvar : NaN);
  return {ana: fark('TaskDuration'), tum: (y.cpu.toplam - x.cpu.toplam) / duvar,
    yerlesim: fark('LayoutCount'), stil: fark('RecalcStyleCount'), turler};
}
const pencere = Math.round((sure * 1000) / adim);
console.log(`page: ${SAYFA_YOLU}`);
console.log(`window ${genislik}x${yukseklik}, up-to-date state, animations allowed, ${tekrar} x ${sure} s`);
for (let k = 0; k + pencere < ornekler.length; k += pencere) {
  const r = aralik(k, k + pencere);
  console.log(`${sure} s from ${(ornekler[k].t - ornekler[0].t).toFixed(1)} s: renderer main thread ${yuzde(r.ana)} of a core, ` +
      `all Chromium processes ${yuzde(r.tum)} (${r.turler}), ${r.yerlesim.toFixed(1)} layouts/s, ${r.stil.toFixed(1)} style recalcs/s`);
}
let enKotu = {...aralik(0, pencere), bas: 0};
for (let k = 1; k + pencere < ornekler.length; k++) {
  const r = aralik(k, k + pencere);
  if (r.tum > enKotu.tum) enKotu = {...r, bas: ornekler[k].t - ornekler[0].t};
}
const hepsi = aralik(0, ornekler.length - 1);
console.log(`mean over ${(ornekler.at(-1).t - ornekler[0].t).toFixed(1)} s: renderer main thread ${yuzde(hepsi.ana)}, all Chromium processes ${yuzde(hepsi.tum)}`);
console.log(`worst ${sure} s window (sliding by ${adim / 1000} s, from ${enKotu.bas.toFixed(1)} s): ` +
    `all Chromium processes ${yuzde(enKotu.tum)} (${enKotu.turler})`);
