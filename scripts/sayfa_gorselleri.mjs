#!/usr/bin/env node
// Draws the launcher page's two pictures (the full-window background and the
// header logo) as SVG and writes them into resources/launcher.html as data
// URIs, in place of the ones already there. The drawing is seeded, so the
// same script always gives the same bytes; run it after changing a picture:
//   node scripts/sayfa_gorselleri.mjs [--svg klasor]   (--svg also saves the .svg files;
//   KV_SAYFA names another page file to write into)
import {readFileSync, writeFileSync, mkdirSync} from 'node:fs';
import {dirname, join} from 'node:path';
import {fileURLToPath} from 'node:url';

const kok = join(dirname(fileURLToPath(import.meta.url)), '..');
const sayfaYolu = process.env.KV_SAYFA || join(kok, 'resources', 'launcher.html');

function tohumlu(tohum) {
  let a = tohum >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const G = 1600, Y = 900;
const r1 = (v) => Math.round(v * 10) / 10;

// A ridge through fixed anchor points, roughened between them by midpoint
// displacement; returns the points from x = 0 to x = G.
function sirt(capalar, puruz, rnd, derinlik = 5) {
  let noktalar = [capalar[0]];
  for (let i = 1; i < capalar.length; i++) {
    let parca = [capalar[i - 1], capalar[i]];
    let genlik = (capalar[i][0] - capalar[i - 1][0]) * puruz;
    for (let d = 0; d < derinlik; d++) {
      const yeni = [parca[0]];
      for (let j = 1; j < parca.length; j++) {
        const [ax, ay] = parca[j - 1], [bx, by] = parca[j];
        yeni.push([(ax + bx) / 2, (ay + by) / 2 + (rnd() * 2 - 1) * genlik], parca[j]);
      }
      parca = yeni;
      genlik *= 0.52;
    }
    noktalar = noktalar.concat(parca.slice(1));
  }
  return noktalar;
}

const yol = (pts) => 'M' + pts.map(([x, y]) => `${Math.round(x)} ${Math.round(y)}`).join('L');
const dolu = (pts) => `${yol(pts)}L${G} ${Y}L0 ${Y}Z`;
function yukseklik(pts, x) {
  for (let i = 1; i < pts.length; i++) {
    if (pts[i][0] >= x) {
      const [ax, ay] = pts[i - 1], [bx, by] = pts[i];
      return ay + ((by - ay) * (x - ax)) / (bx - ax || 1);
    }
  }
  return pts[pts.length - 1][1];
}

function cam(x, y, h, rnd) {
  // A pine in silhouette: three stacked triangles on a short trunk.
  let d = `M${r1(x - 0.6)} ${r1(y)}h1.2v${r1(-h * 0.25)}h-1.2z`;
  for (let k = 0; k < 3; k++) {
    const tepe = y - h * (0.45 + k * 0.27) - h * 0.25;
    const taban = y - h * 0.2 - k * h * 0.25;
    const w = h * (0.34 - k * 0.08) * (0.85 + rnd() * 0.3);
    d += `M${r1(x - w)} ${r1(taban)}L${r1(x)} ${r1(tepe)}L${r1(x + w)} ${r1(taban)}z`;
  }
  return d;
}

function pagoda(cx, by, s) {
  // Tiered tower with upturned eaves; returns [silhouette, lit windows].
  let d = `M${r1(cx - 64 * s)} ${r1(by + 30 * s)}L${r1(cx - 50 * s)} ${r1(by - 12 * s)}H${r1(cx + 50 * s)}L${r1(cx + 64 * s)} ${r1(by + 30 * s)}Z`;
  let isik = '';
  let y = by - 12 * s;
  for (let i = 0; i < 4; i++) {
    const bw = (72 - i * 13) * s, bh = (24 - i * 2) * s, rw = bw + (50 - i * 6) * s;
    d += `M${r1(cx - bw / 2)} ${r1(y)}v${r1(-bh)}h${r1(bw)}v${r1(bh)}z`;
    const pen = Math.max(1, i === 3 ? 1 : 3 - i);
    for (let p = 0; p < pen; p++) {
      const px = cx + (p - (pen - 1) / 2) * 16 * s;
      isik += `M${r1(px - 3 * s)} ${r1(y - 3 * s)}v${r1(-bh + 10 * s)}h${r1(6 * s)}v${r1(bh - 10 * s)}z`;
    }
    const y0 = y - bh;
    d += `M${r1(cx - rw / 2)} ${r1(y0 - 7 * s)}Q${r1(cx - bw / 2)} ${r1(y0 + 2 * s)} ${r1(cx - bw / 2 + 4 * s)} ${r1(y0)}` +
        `H${r1(cx + bw / 2 - 4 * s)}Q${r1(cx + bw / 2)} ${r1(y0 + 2 * s)} ${r1(cx + rw / 2)} ${r1(y0 - 7 * s)}` +
        `Q${r1(cx + bw * 0.42)} ${r1(y0 - 8 * s)} ${r1(cx + bw * 0.3)} ${r1(y0 - 15 * s)}H${r1(cx - bw * 0.3)}` +
        `Q${r1(cx - bw * 0.42)} ${r1(y0 - 8 * s)} ${r1(cx - rw / 2)} ${r1(y0 - 7 * s)}Z`;
    y = y0 - 15 * s;
  }
  d += `M${r1(cx - 1.5 * s)} ${r1(y)}v${r1(-34 * s)}h${r1(3 * s)}v${r1(34 * s)}z`;
  for (let k = 0; k < 3; k++) d += `M${r1(cx - 6 * s + k * s)} ${r1(y - 8 * s - k * 7 * s)}h${r1(12 * s - 2 * k * s)}v${r1(2.4 * s)}h${r1(-12 * s + 2 * k * s)}z`;
  return [d, isik];
}

function arkaPlan() {
  const rnd = tohumlu(7);
  const katmanlar = [
    {renk: '#6e2f1d', capa: [[0, 560], [300, 505], [620, 548], [900, 470], [1250, 540], [1600, 500]], p: 0.16},
    {renk: '#471e16', capa: [[0, 600], [260, 540], [520, 610], [760, 560], [1080, 625], [1400, 560], [1600, 590]], p: 0.2},
    {renk: '#2a120e', capa: [[0, 650], [180, 610], [430, 690], [700, 640], [980, 700], [1600, 660]], p: 0.18},
    {renk: '#160a08', capa: [[0, 720], [240, 690], [520, 745], [770, 570], [925, 436], [1030, 475], [1170, 610], [1400, 660], [1600, 640]], p: 0.1},
    {renk: '#090504', capa: [[0, 770], [140, 720], [380, 820], [760, 850], [1100, 820], [1400, 780], [1600, 730]], p: 0.12},
  ];
  const sirtlar = katmanlar.map((k) => sirt(k.capa, k.p, rnd));

  let yildiz = '';
  for (let i = 0; i < 60; i++) {
    const x = rnd() * G, y = rnd() * 330, r = rnd() < 0.15 ? 1.6 : 0.9;
    yildiz += `<circle cx="${Math.round(x)}" cy="${Math.round(y)}" r="${r}" opacity="${(0.25 + rnd() * 0.6).toFixed(2)}"/>`;
  }

  let bulut = '';
  for (let i = 0; i < 7; i++) {
    const y = 330 + i * 30 + rnd() * 18, x = rnd() * 700 + 300, w = 500 + rnd() * 700, h = 5 + rnd() * 9;
    bulut += `<ellipse cx="${Math.round(x + w / 2)}" cy="${Math.round(y)}" rx="${Math.round(w / 2)}" ry="${r1(h)}" opacity="${(0.35 + rnd() * 0.35).toFixed(2)}"/>`;
  }

  const camlar = ['', '', '', '', ''];
  for (const [katman, adet, boy] of [[3, 26, 26], [4, 22, 44]]) {
    for (let i = 0; i < adet; i++) {
      const x = katman === 3 ? (rnd() < 0.6 ? rnd() * 700 : 1150 + rnd() * 450) : (rnd() < 0.5 ? rnd() * 420 : 1180 + rnd() * 420);
      const h = boy * (0.7 + rnd() * 0.6);
      camlar[katman] += cam(x, yukseklik(sirtlar[katman], x) + 3, h, rnd);
    }
  }

  const tepeY = yukseklik(sirtlar[3], 925);
  const [kule, pencere] = pagoda(925, tepeY + 4, 0.95);

  const sis = (y, h, o) => `<rect y="${y}" width="${G}" height="${h}" fill="url(#s)" opacity="${o}"/>`;
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${G} ${Y}" preserveAspectRatio="xMidYMid slice">` +
      `<defs>` +
      `<linearGradient id="g" x1="0" y1="0" x2="0" y2="1">` +
      `<stop offset="0" stop-color="#06040a"/><stop offset=".32" stop-color="#170b12"/><stop offset=".52" stop-color="#3d170f"/>` +
      `<stop offset=".63" stop-color="#8c3d17"/><stop offset=".7" stop-color="#d4853a"/><stop offset=".78" stop-color="#6a2a14"/></linearGradient>` +
      `<radialGradient id="h"><stop offset="0" stop-color="#ffb45a" stop-opacity=".55"/><stop offset=".4" stop-color="#e0702c" stop-opacity=".18"/><stop offset="1" stop-color="#e0702c" stop-opacity="0"/></radialGradient>` +
      `<radialGradient id="u"><stop offset="0" stop-color="#fff4d2"/><stop offset=".6" stop-color="#ffd27e"/><stop offset="1" stop-color="#f39a45"/></radialGradient>` +
      `<linearGradient id="s" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#d9743a" stop-opacity="0"/><stop offset=".5" stop-color="#d9743a" stop-opacity=".5"/><stop offset="1" stop-color="#d9743a" stop-opacity="0"/></linearGradient>` +
      `<filter id="b" x="-1" y="-1" width="3" height="3"><feGaussianBlur stdDeviation="2.2"/></filter>` +
      `</defs>` +
      `<rect width="${G}" height="${Y}" fill="url(#g)"/>` +
      `<g fill="#f7e6c4">${yildiz}</g>` +
      `<circle cx="1045" cy="480" r="560" fill="url(#h)"/>` +
      `<circle cx="1045" cy="478" r="50" fill="url(#u)"/>` +
      `<g fill="#2b110d">${bulut}</g>` +
      `<path d="${dolu(sirtlar[0])}" fill="${katmanlar[0].renk}"/>` + sis(470, 120, 0.55) +
      `<path d="${dolu(sirtlar[1])}" fill="${katmanlar[1].renk}"/>` + sis(540, 110, 0.4) +
      `<path d="${dolu(sirtlar[2])}" fill="${katmanlar[2].renk}"/>` + sis(610, 120, 0.3) +
      `<path d="${dolu(sirtlar[3])}${kule}" fill="${katmanlar[3].renk}"/>` +
      `<path d="${camlar[3]}" fill="#0d0605"/>` +
      `<path d="${pencere}" fill="#ffb25a" filter="url(#b)"/><path d="${pencere}" fill="#ffd89a"/>` +
      sis(700, 140, 0.22) +
      `<path d="${dolu(sirtlar[4])}${camlar[4]}" fill="${katmanlar[4].renk}"/>` +
      `</svg>`;
}

function logo() {
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64">` +
      `<defs><linearGradient id="a" x1="0" y1="0" x2="0" y2="1"><stop offset="0" stop-color="#fbeab8"/><stop offset=".5" stop-color="#d6a550"/><stop offset="1" stop-color="#7e5523"/></linearGradient>` +
      `<radialGradient id="k" cx=".5" cy=".4"><stop offset="0" stop-color="#ff6a3a"/><stop offset="1" stop-color="#8e1610"/></radialGradient></defs>` +
      `<path d="M32 2 58 17v30L32 62 6 47V17Z" fill="#140c08" stroke="url(#a)" stroke-width="2.6"/>` +
      `<path d="M32 8 53 20v24L32 56 11 44V20Z" fill="none" stroke="#d6a550" stroke-opacity=".45" stroke-width=".9"/>` +
      `<circle cx="32" cy="31" r="12.5" fill="none" stroke="url(#a)" stroke-width="4.6"/>` +
      `<path d="M35.5 36.5 45 47.5" stroke="url(#a)" stroke-width="4.6" stroke-linecap="round"/>` +
      `<path d="M32 22.5 35 31 32 39.5 29 31Z" fill="url(#k)"/>` +
      `<circle cx="32" cy="11.5" r="2" fill="#d6a550"/><circle cx="32" cy="52.5" r="1.4" fill="#d6a550"/>` +
      `</svg>`;
}

// The form of an SVG data URI that works both in CSS url("...") and in an
// HTML attribute in double quotes: single quotes inside, a few characters escaped.
function veriAdresi(svg) {
  const kacis = svg.replace(/"/g, "'").replace(/[%#<>{}\n]/g, (c) => encodeURIComponent(c));
  return 'data:image/svg+xml,' + kacis;
}

const resimler = {arka: arkaPlan(), logo: logo()};
const svgKlasoru = process.argv.indexOf('--svg');
if (svgKlasoru > 0) {
  const klasor = process.argv[svgKlasoru + 1];
  mkdirSync(klasor, {recursive: true});
  for (const [ad, svg] of Object.entries(resimler)) writeFileSync(join(klasor, ad + '.svg'), svg);
}

// Each picture sits after a marker comment /*ad*/ as url("data:...") (CSS) or as
// src="data:..." (the logo's img element carries id="logo").
let sayfa = readFileSync(sayfaYolu, 'utf8');
const once = sayfa;
sayfa = sayfa.replace(/(\/\*arka\*\/url\(")[^"]*("\))/, (_, a, b) => a + veriAdresi(resimler.arka) + b);
sayfa = sayfa.replace(/(<img id="logo"[^>]*? src=")[^"]*(")/, (_, a, b) => a + veriAdresi(resimler.logo) + b);
if (!sayfa.includes(veriAdresi(resimler.arka)) || !sayfa.includes(veriAdresi(resimler.logo))) {
  console.error('launcher.html: the picture markers were not found');
  process.exit(1);
}
if (sayfa !== once) writeFileSync(sayfaYolu, sayfa);
console.log(`launcher.html: ${Buffer.byteLength(sayfa)} bytes (background ${resimler.arka.length}, logo ${resimler.logo.length})`);
