#!/usr/bin/env node
// Idle CPU of the launcher page: the page at 1280x720 in headless Chromium (Debian's,
// driven by the page tests' harness), brought to the up-to-date state with a full
// content document, left to settle, then measured over a window of seconds:
//   - the renderer's main-thread work (CDP Performance.getMetrics TaskDuration),
//     plus layout and style counts, which compositor-only animation keeps near zero;
//   - CPU time of every Chromium process of this run (utime + stime of all
//     descendants of this node process in /proc), compositor and raster included.
// Prints both as a share of one core. Needs `npm ci` in tests/sayfa first.
//   node scripts/sayfa_cpu.mjs [--sure 5] [--boyut 1280x720] [--tekrar 3] [--sayfa yol.html]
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
const tekrar = Number(arg('tekrar', '3'));

// The harness reads KV_SAYFA when it loads, so it is imported after the arguments.
const {ATLA, SAYFA_YOLU, durum, sayfaAc, tarayiciAc} = await import('../tests/sayfa/yardimci.mjs');
if (ATLA) {
  console.error('cannot measure: ' + ATLA);
  process.exit(2);
}

const TIK = Number(execSync('getconf CLK_TCK').toString().trim()) || 100;

// CPU seconds used so far by every process below this one (Chromium and its helpers).
function torunlarinCpusu() {
  const ebeveyn = new Map(), zaman = new Map();
  for (const ad of readdirSync('/proc')) {
    if (!/^\d+$/.test(ad)) continue;
    let stat;
    try { stat = readFileSync(`/proc/${ad}/stat`, 'utf8'); } catch { continue; }
    // The command name may hold blanks and parentheses: fields start after the last ')'.
    const alanlar = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    ebeveyn.set(Number(ad), Number(alanlar[1]));
    zaman.set(Number(ad), (Number(alanlar[11]) + Number(alanlar[12])) / TIK);
  }
  let toplam = 0;
  for (const [pid, t] of zaman) {
    for (let p = ebeveyn.get(pid); p; p = ebeveyn.get(p)) {
      if (p === process.pid) { toplam += t; break; }
    }
  }
  return toplam;
}

const SITE = 'https://www.qorvan.com';
const BELGE = {
  baglantilar: {site: SITE, kayit: SITE + '/kayit', sifirlama: SITE + '/sifre', discord: 'https://discord.gg/qorvan', destek: SITE + '/destek'},
  duyurular: [1, 2, 3, 4, 5].map((n) => ({no: n, baslik: 'Haber ' + n, ozet: 'Haberin özeti ' + n, kategori: ['Etkinlik', 'Duyuru', 'Yama'][n % 3], tarih: `2026-0${n}-0${n}`})),
  haberler: [{surum: '1.4.0', baslik: 'Ejder Geçidi', tarih: '2026-12-09', satirlar: ['Yeni zindan', 'Denge ayarları']}],
  etkinlikler: [{baslik: 'Kale Kuşatması', aciklama: 'Her cumartesi', baslangic: '2026-12-09T18:30:00'}],
};

const metrik = async (cdp) => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));

const tarayici = await tarayiciAc();
const sonuclar = [];
try {
  for (let k = 0; k < tekrar; k++) {
    const s = await sayfaAc(tarayici, {hareket: true, boyut: {width: genislik, height: yukseklik}});
    await s.ilet({t: 'ayar', launcher: '0.1.0', baslik: 'Qorvan'});
    await s.icerik(BELGE);
    await s.ilet(durum('guncel', {mesaj: 'Oyun güncel.', surum: '1.4.2'}));
    const cdp = await s.sayfa.context().newCDPSession(s.sayfa);
    await cdp.send('Performance.enable', {timeDomain: 'timeTicks'});
    await new Promise((r) => setTimeout(r, 1500));  // entry animations and the bar's transition end
    const m0 = await metrik(cdp), c0 = torunlarinCpusu(), t0 = performance.now();
    await new Promise((r) => setTimeout(r, sure * 1000));
    const m1 = await metrik(cdp), c1 = torunlarinCpusu(), t1 = performance.now();
    const duvar = (t1 - t0) / 1000;
    const animasyonlar = await s.sayfa.evaluate(() => document.getAnimations().filter((a) => a.playState === 'running').length);
    sonuclar.push({
      ana: (m1.TaskDuration - m0.TaskDuration) / duvar,
      tum: (c1 - c0) / duvar,
      yerlesim: (m1.LayoutCount - m0.LayoutCount) / duvar,
      stil: (m1.RecalcStyleCount - m0.RecalcStyleCount) / duvar,
      animasyonlar,
    });
    await s.kapat();
  }
} finally {
  await tarayici.close();
}

const yuzde = (v) => (v * 100).toFixed(1) + ' %';
console.log(`page: ${SAYFA_YOLU}`);
console.log(`window ${genislik}x${yukseklik}, ${sure} s per sample, up-to-date state, animations allowed`);
for (const [i, r] of sonuclar.entries()) {
  console.log(`sample ${i + 1}: renderer main thread ${yuzde(r.ana)} of a core, all Chromium processes ${yuzde(r.tum)}, ` +
      `${r.yerlesim.toFixed(1)} layouts/s, ${r.stil.toFixed(1)} style recalcs/s, ${r.animasyonlar} running animations`);
}
const ortanca = (l) => l.slice().sort((a, b) => a - b)[Math.floor(l.length / 2)];
console.log(`median: renderer main thread ${yuzde(ortanca(sonuclar.map((r) => r.ana)))}, ` +
    `all Chromium processes ${yuzde(ortanca(sonuclar.map((r) => r.tum)))}`);
