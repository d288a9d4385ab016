// The launcher page in a real browser, with a stand-in for the host.
import {after, before, describe, it} from 'node:test';
import assert from 'node:assert/strict';
import {mkdirSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {ATLA, SAYFA, durum, sayfaAc, tarayiciAc} from './yardimci.mjs';

let tarayici;
before(async () => { if (!ATLA) tarayici = await tarayiciAc(); });
after(async () => { if (tarayici) await tarayici.close(); });

// Runs `govde` on a fresh page and then checks that the page asked for no
// resource, threw no script error and broke no rule of its own policy.
async function ile(secenek, govde) {
  const s = await sayfaAc(tarayici, secenek);
  let son;
  try {
    await govde(s);
  } finally {
    son = await s.kapat();
  }
  assert.deepEqual(son.istekler, [], 'the page requested resources');
  assert.deepEqual(son.hatalar, [], 'script errors');
  assert.deepEqual(son.ihlaller, [], 'Content-Security-Policy violations');
}

const SITE = 'https://www.qorvan.com';
function haber(no, baslik, ek = {}) {
  return {no, baslik, ozet: baslik + ' özeti', tarih: `2026-0${no}-0${no}T10:00:00`, ...ek};
}
const BELGE = {
  baglantilar: {site: SITE + '///', kayit: SITE + '/kayit', discord: 'https://discord.gg/qorvan', destek: SITE + '/destek', sifirlama: SITE + '/sifre'},
  duyurular: [
    haber(1, 'Kış Festivali başladı', {kategori: 'Etkinlik'}),
    haber(2, 'Sunucu bakımı tamamlandı'),
    haber(3, 'Yeni yama yayında', {kategori: 'Yama'}),
    haber(4, 'Lonca savaşları', {kategori: 'ETKİNLİK'}),
    haber(5, 'Beşinci haber'),
  ],
  haberler: [
    {surum: '1.4.0', baslik: 'Ejder Geçidi', tarih: '2026-12-09', satirlar: ['Yeni zindan', 'Denge ayarları', 'Hata düzeltmeleri']},
    {surum: '', baslik: 'Küçük düzeltmeler', tarih: '2026-11-30'},
  ],
  etkinlikler: [
    {baslik: 'Kale Kuşatması', aciklama: 'Her cumartesi', baslangic: '2026-12-09T18:30:00'},
    {baslik: 'Tarihsiz', aciklama: ''},
  ],
};

const lis = (s, id) => s.sayfa.evaluate((i) => [...document.getElementById(i).children].map((e) => e.textContent), id);

describe('launcher page', {skip: ATLA, concurrency: 4}, () => {
  it('starts in its initial state and sends "hazir" once', () => ile({}, async (s) => {
    const belge = await s.sayfa.evaluate(() => ({
      dil: document.documentElement.lang,
      baslik: document.title,
      karakter: document.characterSet,
      politika: document.querySelector('meta[http-equiv="Content-Security-Policy"]').content,
    }));
    assert.deepEqual(belge, {
      dil: 'tr', baslik: 'Launcher', karakter: 'UTF-8',
      politika: "default-src 'none'; img-src data:; style-src 'unsafe-inline'; script-src 'unsafe-inline'",
    });
    // id, text, hidden
    const ilk = [
      ['baslik', 'Launcher', false], ['hal', '', false], ['site', 'RESMİ SİTE', true], ['bakim', '', true],
      ['ust_etiket', 'DUYURU', false], ['ust_tarih', '', false], ['ana_baslik', 'Hoş geldin', false],
      ['ana_ozet', 'İçerik yükleniyor…', false], ['sayac_kutu', null, true], ['k_gun', '00', false],
      ['k_saat', '00', false], ['k_dakika', '00', false], ['k_saniye', '00', false],
      ['haberi_oku', 'HABERİ OKU', true], ['son_haberler', 'Yükleniyor…', false], ['son_yama', null, true],
      ['baglantilar', '', false], ['haberler', '', false], ['yamalar', '', false], ['etkinlikler', '', false],
      ['doner', '', true], ['durum', 'Başlatılıyor…', false], ['dosya', '', false],
      ['duraklat', 'DURAKLAT', false], ['yuzde', '', false], ['parilti', '', true], ['sayac', '', false],
      ['surum', '', false], ['yeniden', 'DENETLE', false], ['oyna', 'BAŞLAT', false], ['uyari', '', true],
      ['soru', "Launcher'ın yeni sürümü indirildi. Şimdi yeniden başlatılsın mı?EVETHAYIR", true],
      ['soru_evet', 'EVET', false], ['soru_hayir', 'HAYIR', false],
      ['yama_surum', '', false], ['yama_baslik', '', false], ['yama_tarih', '', false], ['yama_satirlar', '', false],
    ];
    for (const [id, yazi, gizli] of ilk) {
      if (yazi !== null) assert.equal(await s.yazi(id), yazi, id);
      assert.equal(await s.sayfa.evaluate((i) => document.getElementById(i).hidden, id), gizli, id);
    }
    assert.equal((await s.sayfa.textContent('#sayac_kutu')).replace(/\s+/g, ''), 'AÇILIŞAKALAN00GÜN00SAAT00DAKİKA00SANİYE');
    assert.deepEqual(await lis(s, 'sekmeler'), ['ANA SAYFA', 'HABERLER', 'YAMA NOTLARI', 'ETKİNLİKLER']);
    assert.equal(await s.sayfa.getAttribute('[data-sekme="ana"]', 'aria-selected'), 'true');
    for (const id of ['oyna', 'yeniden', 'duraklat']) assert.equal(await s.kapali(id), true, id);
    const cubuk = await s.sayfa.evaluate(() => {
      const c = document.getElementById('cubuk');
      return [c.getAttribute('role'), c.getAttribute('aria-label'), c.getAttribute('aria-valuemin'),
        c.getAttribute('aria-valuemax'), c.getAttribute('aria-valuenow'), document.getElementById('dolu').style.width];
    });
    assert.deepEqual(cubuk, ['progressbar', 'Güncelleme ilerlemesi', '0', '100', '0', '0px']);
    for (const panel of ['s-haber', 's-yama', 's-etkinlik']) assert.equal(await s.gizli(panel), true, panel);
    assert.equal(await s.sayfa.evaluate(() => getComputedStyle(document.body).userSelect), 'none');
    assert.deepEqual(await s.gonderilen(), ['hazir']);
  }));

  it('is sized for its window: a 68 px header, a 116 px footer and both images inlined', () => ile({}, async (s) => {
    const olculer = await s.sayfa.evaluate(() => ({
      ust: document.querySelector('header').getBoundingClientRect().height,
      alt: document.querySelector('footer').getBoundingClientRect().height,
      orta: document.querySelector('main').getBoundingClientRect().height,
      logo: document.getElementById('logo').src.startsWith('data:image/'),
      logoCizildi: document.getElementById('logo').naturalWidth > 0,
      arka: /url\("data:image\//.test(getComputedStyle(document.getElementById('arka')).backgroundImage),
    }));
    assert.deepEqual(olculer, {ust: 68, alt: 116, orta: 720 - 68 - 116, logo: true, logoCizildi: true, arka: true});
    // Every source the page could name is inline: no http(s) or file reference anywhere.
    assert.doesNotMatch(SAYFA.toString('utf8'), /(?:https?|file|ftp):\/\/(?!www\.w3\.org\/2000\/svg)/);
  }));

  it('sends nothing and throws nothing outside the web view, and can be driven by __launcher_ileti', () =>
    ile({kopru: false}, async (s) => {
      assert.equal(await s.sayfa.evaluate(() => window.chrome && window.chrome.webview), undefined);
      await s.sayfa.evaluate((d) => window.__launcher_ileti(d), durum('guncel', {surum: '1.4.0'}));
      assert.equal(await s.yazi('durum'), 'Oyun güncel (sürüm 1.4.0)');
      await s.tikla('#oyna');
      await s.tikla('#yeniden');
      await s.sayfa.evaluate((d) => window.__launcher_ileti(d), durum('baglanti', {mesaj: 'x'}));
      await s.tikla('#duraklat');
      assert.equal(await s.yazi('duraklat'), 'SÜRDÜR');
    }));

  it('shows the settings message', () => ile({}, async (s) => {
    await s.ilet({t: 'ayar', launcher: '0.1.0', baslik: 'Qorvan'});
    assert.deepEqual([await s.yazi('baslik'), await s.yazi('surum')], ['Qorvan', 'launcher 0.1.0']);
    await s.ilet({t: 'ayar', baslik: ''});
    assert.deepEqual([await s.yazi('baslik'), await s.yazi('surum')], ['Launcher', 'launcher ']);
  }));

  it('ignores messages that are not objects or of an unknown kind', () => ile({}, async (s) => {
    for (const v of [null, 'durum', 7, true, ['durum'], {t: 'DURUM', asama: 'hata', mesaj: 'x'}, {asama: 'hata'}]) {
      await s.ilet(v);
    }
    assert.equal(await s.yazi('durum'), 'Başlatılıyor…');
    assert.equal(await s.kapali('yeniden'), true);
  }));

  it('shows each status stage in the footer', () => ile({}, async (s) => {
    const vakalar = [
      {ad: 'baglanti', ileti: durum('baglanti', {mesaj: 'Sürüm bilgisi alınıyor…', yuzde: 40, i: 2, n: 9}),
        yazi: 'Sürüm bilgisi alınıyor…', hata: false, yuzde: '', deger: '40', sayac: '', calisiyor: true, oyna: false},
      {ad: 'denetim', ileti: durum('denetim', {yuzde: 37, i: 3, n: 120, dosya: 'data/harita.pak'}),
        yazi: 'Dosyalar denetleniyor', dosya: 'data/harita.pak', hata: false, yuzde: '%37', deger: '37',
        sayac: '3 / 120 dosya', calisiyor: true, oyna: false},
      {ad: 'indirme, yuzde not a number', ileti: durum('indirme', {yuzde: '55', i: 1, n: 4, dosya: 'Kovrax_Release.exe'}),
        yazi: 'Güncelleme indiriliyor', dosya: 'Kovrax_Release.exe', hata: false, yuzde: '%0', deger: '0',
        sayac: '1 / 4 dosya', calisiyor: true, oyna: false},
      {ad: 'indirme', ileti: durum('indirme', {yuzde: 82, i: 4, n: 4}),
        yazi: 'Güncelleme indiriliyor', hata: false, yuzde: '%82', deger: '82', sayac: '4 / 4 dosya', calisiyor: true, oyna: false},
      {ad: 'guncel with version', ileti: durum('guncel', {mesaj: 'Oyun güncel.', surum: '1.4.0', yuzde: 3, i: 9, n: 9}),
        yazi: 'Oyun güncel (sürüm 1.4.0)', hata: false, yuzde: '', deger: '100', sayac: '', calisiyor: false, oyna: true},
      {ad: 'guncel without version', ileti: durum('guncel', {mesaj: 'Oyun güncel.'}),
        yazi: 'Oyun güncel', hata: false, yuzde: '', deger: '100', sayac: '', calisiyor: false, oyna: true},
      {ad: 'hata', ileti: durum('hata', {mesaj: 'İmza doğrulanamadı: son.txt', yuzde: 64, i: 5, n: 9, dosya: 'a.pak'}),
        yazi: 'İmza doğrulanamadı: son.txt', dosya: 'a.pak', hata: true, yuzde: '', deger: '0', sayac: '',
        calisiyor: false, oyna: false},
      {ad: 'unknown stage', ileti: durum('baska', {mesaj: 'ne', yuzde: 12}),
        yazi: 'ne', hata: false, yuzde: '', deger: '12', sayac: '', calisiyor: false, oyna: false},
    ];
    for (const c of vakalar) {
      await s.ilet(c.ileti);
      const gorulen = await s.sayfa.evaluate(() => {
        const e = (i) => document.getElementById(i);
        return {
          yazi: e('durum').textContent, dosya: e('dosya').textContent, hata: e('durum').classList.contains('hata'),
          renk: getComputedStyle(e('durum')).color, yuzde: e('yuzde').textContent,
          deger: e('cubuk').getAttribute('aria-valuenow'), genislik: e('dolu').style.width,
          sayac: e('sayac').textContent, doner: !e('doner').hidden, parilti: !e('parilti').hidden,
          oyna: !e('oyna').disabled, duraklat: !e('duraklat').disabled, yeniden: !e('yeniden').disabled,
        };
      });
      const bekle = {
        yazi: c.yazi, dosya: c.dosya || '', hata: c.hata, yuzde: c.yuzde, deger: c.deger, genislik: c.deger + '%',
        sayac: c.sayac, doner: c.calisiyor, parilti: c.calisiyor, oyna: c.oyna, duraklat: c.calisiyor, yeniden: !c.calisiyor,
      };
      const {renk, ...kalan} = gorulen;
      assert.deepEqual(kalan, bekle, c.ad);
      (c.hata ? assert.equal : assert.notEqual)(renk, 'rgb(255, 111, 92)', c.ad + ': error colour');
    }
  }));

  it('pauses and resumes, and a finished run resets the toggle', () => ile({}, async (s) => {
    await s.ilet(durum('indirme', {yuzde: 10, i: 1, n: 3}));
    await s.sifirla();
    await s.tikla('#duraklat');
    assert.equal(await s.yazi('duraklat'), 'SÜRDÜR');
    await s.ilet(durum('indirme', {yuzde: 11, i: 1, n: 3}));
    assert.equal(await s.yazi('duraklat'), 'SÜRDÜR', 'a status while working keeps the paused state');
    await s.tikla('#duraklat');
    assert.equal(await s.yazi('duraklat'), 'DURAKLAT');
    await s.tikla('#duraklat');
    assert.deepEqual(await s.gonderilen(), ['duraklat', 'surdur', 'duraklat']);

    await s.ilet(durum('hata', {mesaj: 'Bağlantı kesildi.'}));
    assert.equal(await s.yazi('duraklat'), 'DURAKLAT');
    assert.equal(await s.kapali('duraklat'), true);
    await s.tikla('#yeniden');
    await s.ilet(durum('baglanti', {mesaj: 'Sürüm bilgisi alınıyor…'}));
    await s.tikla('#duraklat');
    assert.deepEqual((await s.gonderilen()).slice(3), ['yeniden', 'duraklat'], 'the toggle starts over after a run');
  }));

  it('sends "oyna" from the enabled start button', () => ile({}, async (s) => {
    await s.sifirla();
    await s.ilet(durum('guncel', {mesaj: 'Oyun güncel.'}));
    await s.tikla('#oyna');
    assert.deepEqual(await s.gonderilen(), ['oyna']);
    const renk = await s.sayfa.evaluate(() => getComputedStyle(document.getElementById('oyna')).backgroundImage);
    assert.match(renk, /rgb\(2\d\d, \d{1,2}, \d{1,2}\)/, 'the enabled start button is red');
  }));

  it('asks once whether to restart after the launcher was replaced', () => ile({}, async (s) => {
    await s.ilet(durum('guncel', {launcher: false}));
    assert.equal(await s.gizli('soru'), true, 'launcher false asks nothing');
    await s.ilet(durum('guncel', {launcher: 'true'}));
    assert.equal(await s.gizli('soru'), true, 'only the boolean true counts');
    await s.ilet(durum('guncel', {launcher: true}));
    assert.equal(await s.gizli('soru'), false);
    await s.sifirla();
    await s.tikla('#soru_hayir');
    assert.equal(await s.gizli('soru'), true);
    await s.ilet(durum('baglanti', {launcher: true}));
    await s.ilet(durum('guncel', {launcher: true}));
    assert.equal(await s.gizli('soru'), true, 'asked a second time');
    assert.deepEqual(await s.gonderilen(), []);
  }));

  it('answers "EVET" with yeniden_baslat and keeps the question shown', () => ile({}, async (s) => {
    await s.ilet(durum('guncel', {launcher: true, surum: '1.4.0'}));
    await s.sifirla();
    await s.tikla('#soru_evet');
    assert.deepEqual(await s.gonderilen(), ['yeniden_baslat']);
    assert.equal(await s.gizli('soru'), false);
  }));

  it('renders a content document with five news items, patch notes, events and links', () => ile({}, async (s) => {
    await s.icerik(BELGE);
    assert.deepEqual(
        [await s.yazi('ust_etiket'), await s.yazi('ust_tarih'), await s.yazi('ana_baslik'), await s.yazi('ana_ozet')],
        ['ETKİNLİK', '1 Ocak 2026', 'Kış Festivali başladı', 'Kış Festivali başladı özeti']);
    assert.deepEqual([await s.yazi('hal'), await s.gizli('site'), await s.gizli('haberi_oku'), await s.gizli('bakim')],
        ['Çevrim içi', false, false, true]);

    const yan = await s.sayfa.$$eval('#son_haberler > li', (l) => l.map((e) => ({
      rozet: e.querySelector('.rozet').textContent, tarih: e.querySelector('.tarih').textContent,
      baslik: e.querySelector('.bas').textContent, tik: e.classList.contains('tik'),
    })));
    assert.deepEqual(yan, [
      {rozet: 'DUYURU', tarih: '2 Şubat 2026', baslik: 'Sunucu bakımı tamamlandı', tik: true},
      {rozet: 'YAMA', tarih: '3 Mart 2026', baslik: 'Yeni yama yayında', tik: true},
      {rozet: 'ETKİNLİK', tarih: '4 Nisan 2026', baslik: 'Lonca savaşları', tik: true},
    ]);
    assert.deepEqual(await lis(s, 'haberler'), [1, 2, 3, 4, 5].map((n) => {
      const h = BELGE.duyurular[n - 1];
      return h.baslik + h.ozet + `${n} ${['Ocak', 'Şubat', 'Mart', 'Nisan', 'Mayıs'][n - 1]} 2026`;
    }));
    assert.deepEqual(await lis(s, 'yamalar'), ['1.4.0 — Ejder Geçidi9 Aralık 2026', 'Küçük düzeltmeler30 Kasım 2026']);
    assert.deepEqual(await lis(s, 'etkinlikler'), ['Kale KuşatmasıHer cumartesi9 Aralık 2026 · 18:30', 'Tarihsiz']);
    assert.deepEqual(
        [await s.gizli('son_yama'), await s.yazi('yama_surum'), await s.yazi('yama_baslik'), await s.yazi('yama_tarih')],
        [false, '1.4.0', 'Ejder Geçidi', '9 Aralık 2026']);
    assert.deepEqual(await lis(s, 'yama_satirlar'), ['Yeni zindan', 'Denge ayarları']);
    assert.deepEqual(await lis(s, 'baglantilar'), ['KAYIT OL', 'ŞİFREMİ UNUTTUM', 'DISCORD', 'DESTEK']);

    await s.sifirla();
    await s.tikla('#site');
    await s.tikla('#haberi_oku');
    await s.tikla('#son_haberler > li:nth-child(3)');
    for (const ad of ['KAYIT OL', 'ŞİFREMİ UNUTTUM', 'DISCORD', 'DESTEK']) await s.tikla(`#baglantilar button:text-is("${ad}")`);
    await s.tikla('[data-sekme="haber"].sekme');
    await s.tikla('#haberler > li:nth-child(5)');
    assert.deepEqual(await s.gonderilen(), [
      'ac:' + SITE + '/', 'ac:' + SITE + '/haber/1', 'ac:' + SITE + '/haber/4',
      'ac:' + SITE + '/kayit', 'ac:' + SITE + '/sifre', 'ac:https://discord.gg/qorvan', 'ac:' + SITE + '/destek',
      'ac:' + SITE + '/haber/5',
    ]);
  }));

  it('switches tabs from the tab bar and from every element that names a tab', () => ile({}, async (s) => {
    await s.icerik(BELGE);
    const gorunen = () => s.sayfa.evaluate(() => ({
      panel: ['ana', 'haber', 'yama', 'etkinlik'].filter((p) => !document.getElementById('s-' + p).hidden),
      secili: [...document.querySelectorAll('#sekmeler .secili')].map((e) => e.dataset.sekme),
    }));
    const adimlar = [
      ['#sekmeler [data-sekme="etkinlik"]', 'etkinlik'], ['#sekmeler [data-sekme="ana"]', 'ana'],
      ['.kart_baslik button:text-is("Tümü")', 'haber'], ['#sekmeler [data-sekme="ana"]', 'ana'],
      ['.eylem button:text-is("YAMA NOTLARI")', 'yama'], ['#sekmeler [data-sekme="ana"]', 'ana'],
      ['#yama_baslik', 'yama'],
    ];
    for (const [secici, sekme] of adimlar) {
      await s.tikla(secici);
      assert.deepEqual(await gorunen(), {panel: [sekme], secili: [sekme]}, secici);
    }
  }));

  it('gives categories their looks by Turkish casing rules', () => ile({}, async (s) => {
    const vakalar = [
      {ad: 'no category', kategori: undefined, rozet: 'DUYURU', gorunum: 'varsayilan'},
      {ad: 'dotted capital I', kategori: 'ETKİNLİK', rozet: 'ETKİNLİK', gorunum: 'etkinlik'},
      {ad: 'dotless capital I', kategori: 'ETKINLIK', rozet: 'ETKINLIK', gorunum: 'varsayilan'},
      {ad: 'lower case event', kategori: 'haftalık etkinlik', rozet: 'HAFTALIK ETKİNLİK', gorunum: 'etkinlik'},
      {ad: 'yama in mixed case', kategori: 'YaMa Notu', rozet: 'YAMA NOTU', gorunum: 'guncelleme'},
      {ad: 'güncelleme in capitals', kategori: 'BÜYÜK GÜNCELLEME', rozet: 'BÜYÜK GÜNCELLEME', gorunum: 'guncelleme'},
      {ad: 'other', kategori: 'Turnuva', rozet: 'TURNUVA', gorunum: 'varsayilan'},
    ];
    for (const c of vakalar) {
      const tek = {baslik: 'x'};
      if (c.kategori !== undefined) tek.kategori = c.kategori;
      // The first item shows the label on the home tab; the second gets a badge.
      await s.icerik({duyurular: [tek, tek]});
      assert.equal(await s.yazi('ust_etiket'), c.rozet, c.ad);
      const rozet = await s.sayfa.$eval('#son_haberler .rozet', (e) => [e.textContent, e.className]);
      assert.deepEqual(rozet, [c.rozet, 'rozet ' + c.gorunum], c.ad);
    }
  }));

  it('builds news links only from a known site and a number of 1 to 10 digits', () => ile({}, async (s) => {
    const vakalar = [
      {ad: 'number', no: 12, bag: '/haber/12'}, {ad: 'digit string', no: '0042', bag: '/haber/0042'},
      {ad: 'ten digits', no: '1234567890', bag: '/haber/1234567890'}, {ad: 'eleven digits', no: '12345678901', bag: null},
      {ad: 'letters', no: '12a', bag: null}, {ad: 'negative', no: -5, bag: null}, {ad: 'fraction', no: 1.5, bag: null},
      {ad: 'path', no: '1/../x', bag: null}, {ad: 'missing', no: undefined, bag: null}, {ad: 'empty', no: '', bag: null},
    ];
    for (const c of vakalar) {
      await s.icerik({baglantilar: {site: 'https://qorvan.com//'}, duyurular: [{no: c.no, baslik: 'a'}, {no: c.no, baslik: 'b'}]});
      await s.sifirla();
      await s.tikla('#haberi_oku');
      await s.tikla('#son_haberler > li');
      await s.tikla('[data-sekme="haber"].sekme');
      await s.tikla('#haberler > li');
      await s.tikla('[data-sekme="ana"].sekme');
      const bek = c.bag ? Array(3).fill('ac:https://qorvan.com' + c.bag) : [];
      assert.deepEqual(await s.gonderilen(), bek, c.ad);
    }
    await s.icerik({baglantilar: {site: 'https://qorvan.com///'}});
    await s.sifirla();
    await s.tikla('#site');
    assert.deepEqual(await s.gonderilen(), ['ac:https://qorvan.com/'], 'all trailing slashes removed');
  }));

  it('offers no site, no news link and no clickable entry without a site address', () => ile({}, async (s) => {
    for (const baglantilar of [undefined, {site: ''}, {site: 7}, {site: '///'}, 'https://qorvan.com']) {
      await s.icerik({...BELGE, baglantilar});
      const ad = JSON.stringify(baglantilar);
      assert.equal(await s.gizli('site'), true, ad);
      assert.equal(await s.gizli('haberi_oku'), true, ad);
      assert.equal(await s.sayfa.$$eval('#son_haberler .tik, #haberler .tik', (l) => l.length), 0, ad);
      assert.deepEqual(await lis(s, 'baglantilar'), [], ad);
      await s.sifirla();
      await s.tikla('#son_haberler > li');
      assert.deepEqual(await s.gonderilen(), [], ad);
    }
  }));

  it('fills the home tab from a patch note or the product title when there is no news', () => ile({}, async (s) => {
    await s.ilet({t: 'ayar', launcher: '0.1.0', baslik: 'Qorvan'});
    const ana = async () => [await s.yazi('ust_etiket'), await s.yazi('ust_tarih'), await s.yazi('ana_baslik'),
      await s.yazi('ana_ozet'), await s.gizli('haberi_oku'), (await lis(s, 'son_haberler')).join('|')];
    await s.icerik({baglantilar: {site: SITE}, haberler: BELGE.haberler});
    assert.deepEqual(await ana(),
        ['YAMA NOTU', '9 Aralık 2026', 'Sürüm 1.4.0 — Ejder Geçidi', 'Yeni zindan Denge ayarları Hata düzeltmeleri', true, 'Haber yok.']);
    await s.icerik({haberler: [{baslik: 'Sürümsüz', satirlar: 'tek satır değil'}]});
    assert.deepEqual(await ana(), ['YAMA NOTU', '', 'Sürümsüz', '', true, 'Haber yok.']);
    await s.icerik({duyurular: 'liste değil', haberler: {}, etkinlikler: null});
    assert.deepEqual(await ana(), ['', '', 'Qorvan', '', true, 'Haber yok.']);
    assert.deepEqual([await lis(s, 'haberler'), await lis(s, 'yamalar'), await lis(s, 'etkinlikler'), await s.gizli('son_yama')],
        [['Haber yok.'], ['Yama notu yok.'], ['Yaklaşan etkinlik yok.'], true]);
    await s.icerik({duyurular: [{baslik: 'Tek', tarih: '2026-13-01'}]});
    assert.deepEqual(await ana(), ['DUYURU', '', 'Tek', '', true, 'Başka haber yok.']);
  }));

  it('shows maintenance from a truthy flag with its default text', () => ile({}, async (s) => {
    const vakalar = [
      {bakim: {acik: true}, bant: 'Bakım: Sunucu bakımda.'},
      {bakim: {acik: 1, mesaj: 'Saat 14:00’e kadar bakım.'}, bant: 'Bakım: Saat 14:00’e kadar bakım.'},
      {bakim: {acik: 0, mesaj: 'kapalı'}, bant: null}, {bakim: true, bant: null}, {bakim: {acik: ''}, bant: null},
    ];
    for (const c of vakalar) {
      await s.icerik({bakim: c.bakim});
      const hal = await s.sayfa.$eval('#hal', (e) => [e.textContent, e.classList.contains('hata')]);
      const ad = JSON.stringify(c.bakim);
      assert.deepEqual(hal, c.bant ? ['Bakımda', true] : ['Çevrim içi', false], ad);
      assert.equal(await s.gizli('bakim'), !c.bant, ad);
      if (c.bant) assert.equal(await s.yazi('bakim'), c.bant, ad);
    }
  }));

  it('counts down 90061 seconds to the opening and stops at zero', () =>
    ile({saat: {time: new Date('2026-12-01T12:00:00Z')}}, async (s) => {
      const hucreler = async () => [await s.yazi('k_gun'), await s.yazi('k_saat'), await s.yazi('k_dakika'), await s.yazi('k_saniye')];
      await s.icerik({acilis: '2026-12-02T13:01:01Z'});
      assert.equal(await s.gizli('sayac_kutu'), false);
      assert.deepEqual(await hucreler(), ['01', '01', '01', '01']);
      await s.sayfa.clock.runFor(1000);
      assert.deepEqual(await hucreler(), ['01', '01', '01', '00']);
      await s.sayfa.clock.runFor(2000);
      assert.deepEqual(await hucreler(), ['01', '01', '00', '58']);
      await s.sayfa.clock.fastForward((90061 - 3 - 2) * 1000);
      await s.sayfa.clock.runFor(1000);
      assert.deepEqual(await hucreler(), ['00', '00', '00', '01']);
      await s.sayfa.clock.runFor(1000);
      assert.equal(await s.gizli('sayac_kutu'), true);
      // Turning the clock back would show the box again if the countdown still ran.
      await s.sayfa.clock.setSystemTime(new Date('2026-12-01T12:00:00Z'));
      await s.sayfa.clock.runFor(3000);
      assert.equal(await s.gizli('sayac_kutu'), true, 'the countdown goes on after reaching zero');
    }));

  it('shows more than 99 days in full and no countdown for a past or unreadable time', () =>
    ile({saat: {time: new Date('2026-01-01T00:00:00Z')}}, async (s) => {
      await s.icerik({acilis: '2026-05-01T00:00:05Z'});
      assert.deepEqual([await s.yazi('k_gun'), await s.yazi('k_saat'), await s.yazi('k_saniye')], ['120', '00', '05']);
      for (const acilis of ['2025-12-31T23:59:59Z', 'yarın', 1767225600000 + 1e7]) {
        await s.icerik({acilis});
        assert.equal(await s.gizli('sayac_kutu'), true, String(acilis));
      }
      // A later document without an opening time ends a running countdown.
      await s.icerik({acilis: '2026-01-01T00:01:00Z'});
      assert.equal(await s.gizli('sayac_kutu'), false);
      await s.icerik({});
      await s.sayfa.clock.runFor(2000);
      assert.equal(await s.gizli('sayac_kutu'), true);
    }));

  it('falls back at 12000 ms without content and still renders a later document', () =>
    ile({saat: {time: new Date('2026-12-01T12:00:00Z')}}, async (s) => {
      await s.sayfa.clock.runFor(11999);
      assert.equal(await s.yazi('ana_ozet'), 'İçerik yükleniyor…');
      await s.sayfa.clock.runFor(1);
      assert.deepEqual([await s.yazi('ust_etiket'), await s.yazi('ana_baslik'), await s.yazi('ana_ozet')], ['', 'Hoş geldin', '']);
      assert.deepEqual(await lis(s, 'son_haberler'), ['Haberler alınamadı.']);
      assert.deepEqual(await s.sayfa.$eval('#hal', (e) => [e.textContent, e.classList.contains('hata'), getComputedStyle(e).color]),
          ['Bağlantı yok', true, 'rgb(255, 111, 92)']);
      await s.icerik(BELGE);
      assert.equal(await s.yazi('ana_baslik'), 'Kış Festivali başladı');
      assert.deepEqual(await s.sayfa.$eval('#hal', (e) => [e.textContent, e.classList.contains('hata')]), ['Çevrim içi', false]);
    }));

  it('ignores an invalid content document, so that the fallback still comes', () =>
    ile({saat: {time: new Date('2026-12-01T12:00:00Z')}}, async (s) => {
      for (const metin of ['{"duyurular": [', 'null', '[{"baslik":"dizi"}]', '"metin"', '42', '', 'true']) {
        await s.ilet({t: 'icerik', metin});
      }
      await s.ilet({t: 'icerik'});
      assert.deepEqual([await s.yazi('ust_etiket'), await s.yazi('ana_ozet'), await s.yazi('hal')], ['DUYURU', 'İçerik yükleniyor…', '']);
      await s.sayfa.clock.runFor(12000);
      assert.equal(await s.yazi('hal'), 'Bağlantı yok');
      assert.deepEqual(await lis(s, 'son_haberler'), ['Haberler alınamadı.']);
    }));

  it('shows a warning for 6000 ms, and a second one replaces the first and its time', () =>
    ile({saat: {time: new Date('2026-12-01T12:00:00Z')}}, async (s) => {
      const ilk = 'Dosyalar henüz doğrulanmadı.';
      const ikinci = 'Bu bağlantı açılamaz (izin verilen adreslerden değil).\n"tırnak" \\ <b>kalın</b>';
      await s.ilet({t: 'uyari', mesaj: ilk});
      assert.deepEqual([await s.gizli('uyari'), await s.yazi('uyari')], [false, ilk]);
      await s.sayfa.clock.runFor(5999);
      assert.equal(await s.gizli('uyari'), false);
      await s.sayfa.clock.runFor(1);
      assert.equal(await s.gizli('uyari'), true);

      await s.ilet({t: 'uyari', mesaj: ilk});
      await s.sayfa.clock.runFor(4000);
      await s.ilet({t: 'uyari', mesaj: ikinci});
      assert.equal(await s.yazi('uyari'), ikinci);
      await s.sayfa.clock.runFor(5999);
      assert.equal(await s.gizli('uyari'), false, 'the first warning\'s timer hid the second');
      await s.sayfa.clock.runFor(1);
      assert.equal(await s.gizli('uyari'), true);
      await s.ilet({t: 'uyari'});
      assert.deepEqual([await s.gizli('uyari'), await s.yazi('uyari')], [false, '']);
    }));

  it('shows markup and script from every source as plain text and runs none of it', () => ile({}, async (s) => {
    const kotu = (ad) => `<img src=x onerror="window.__calisti='${ad}'"><script>window.__calisti='${ad}'</script><b>${ad}</b>`;
    const belge = {
      bakim: {acik: true, mesaj: kotu('bakim')},
      baglantilar: {site: 'javascript:window.__calisti=1//', kayit: kotu('kayit')},
      duyurular: [0, 1, 2, 3].map((i) => ({no: '1', baslik: kotu('baslik' + i), ozet: kotu('ozet' + i), kategori: kotu('k' + i), tarih: kotu('t')})),
      haberler: [{surum: kotu('surum'), baslik: kotu('yb'), tarih: '2026-12-09', satirlar: [kotu('satir')]}],
      etkinlikler: [{baslik: kotu('eb'), aciklama: kotu('ea'), baslangic: '2026-12-09T18:30' + kotu('saat')}],
    };
    await s.icerik(belge);
    await s.ilet({t: 'uyari', mesaj: kotu('uyari')});
    await s.ilet({t: 'ayar', baslik: kotu('ayar'), launcher: kotu('surum')});
    await s.ilet(durum('hata', {mesaj: kotu('durum'), dosya: kotu('dosya')}));
    await s.sayfa.waitForTimeout(50);
    assert.equal(await s.sayfa.evaluate(() => window.__calisti), undefined);
    // Only the page's own elements of those kinds may exist: the logo, the countdown
    // digits, the titles of the list rows it builds and its one script.
    const yabanci = await s.sayfa.evaluate(() => [...document.querySelectorAll('img, script, b')].filter((e) =>
      !(e.id === 'logo' || /^k_/.test(e.id) || (e.tagName === 'SCRIPT' && e.parentElement === document.body) ||
        (e.tagName === 'B' && e.parentElement.parentElement.matches('#haberler, #yamalar, #etkinlikler'))))
        .map((e) => e.outerHTML));
    assert.deepEqual(yabanci, []);
    assert.equal(await s.yazi('ana_baslik'), kotu('baslik0'));
    assert.equal(await s.yazi('ust_etiket'), kotu('k0').toLocaleUpperCase('tr-TR'));
    assert.equal(await s.yazi('bakim'), 'Bakım: ' + kotu('bakim'));
    assert.equal(await s.yazi('uyari'), kotu('uyari'));
    assert.equal(await s.yazi('baslik'), kotu('ayar'));
    assert.equal(await s.yazi('durum'), kotu('durum'));
    assert.deepEqual(await lis(s, 'baglantilar'), ['KAYIT OL']);
    assert.deepEqual(await lis(s, 'etkinlikler'), [kotu('eb') + kotu('ea') + '9 Aralık 2026 · 18:30']);
    await s.sifirla();
    await s.tikla('#site');
    await s.tikla('#haberi_oku');
    assert.deepEqual(await s.gonderilen(), ['ac:javascript:window.__calisti=1/', 'ac:javascript:window.__calisti=1/haber/1'],
        'links go to the program, which decides; the page opens nothing itself');
    assert.equal(await s.sayfa.evaluate(() => window.__calisti), undefined);
  }));

  it('renders a hostile content document, losing only the fields that cannot be shown', () =>
    ile({saat: {time: new Date('2026-12-01T12:00:00Z')}}, async (s) => {
      // A value that would run the document's own code, or recurse without end,
      // if it were turned into text the usual way.
      const nesne = {toString: 1, valueOf: 1};
      const derin = '['.repeat(100000) + ']'.repeat(100000);
      const tam = {...BELGE, acilis: '2026-12-02T13:01:01Z', bakim: {acik: true, mesaj: 'Kısa bakım.'}};
      const kopya = () => JSON.parse(JSON.stringify(tam));
      // Each case spoils one field; `bekle` says what that field then shows, and
      // everything else must be as the intact document shows it.
      const vakalar = [
        {ad: 'news title', boz: (d) => { d.duyurular[0].baslik = nesne; }, bekle: {ana_baslik: ''}},
        {ad: 'news summary', boz: (d) => { d.duyurular[0].ozet = nesne; }, bekle: {ana_ozet: ''}},
        {ad: 'category', boz: (d) => { d.duyurular[0].kategori = nesne; }, bekle: {ust_etiket: 'DUYURU'}},
        {ad: 'date', boz: (d) => { d.duyurular[0].tarih = nesne; }, bekle: {ust_tarih: ''}},
        {ad: 'news number', boz: (d) => { d.duyurular[0].no = nesne; }, bekle: {}},
        {ad: 'side entry title', boz: (d) => { d.duyurular[1].baslik = nesne; }, bekle: {}},
        {ad: 'maintenance text', boz: (d) => { d.bakim.mesaj = nesne; }, bekle: {bakim: 'Bakım: Sunucu bakımda.'}},
        {ad: 'maintenance flag', boz: (d) => { d.bakim.acik = nesne; }, bekle: {}},
        {ad: 'site', boz: (d) => { d.baglantilar.site = nesne; }, bekle: {site: null, haberi_oku: false}},
        {ad: 'link', boz: (d) => { d.baglantilar.discord = nesne; }, bekle: {baglantilar: 3}},
        {ad: 'release name', boz: (d) => { d.haberler[0].surum = nesne; }, bekle: {yama_surum: ''}},
        {ad: 'note line', boz: (d) => { d.haberler[0].satirlar[0] = nesne; }, bekle: {}},
        {ad: 'event start', boz: (d) => { d.etkinlikler[0].baslangic = nesne; }, bekle: {}},
        {ad: 'opening time', boz: (d) => { d.acilis = nesne; }, bekle: {sayac_kutu: null}},
        {ad: 'a news item', boz: (d) => { d.duyurular[2] = nesne; }, bekle: {}},
        {ad: 'deep array as news summary', metin: (j) => j.replace('"ozet":"Kış Festivali başladı özeti"', '"ozet":' + derin), bekle: {ana_ozet: ''}},
        {ad: 'deep array as note lines', metin: (j) => j.replace('"satirlar":["Yeni zindan","Denge ayarları","Hata düzeltmeleri"]', '"satirlar":' + derin), bekle: {yama_satirlar: 1}},
        {ad: 'deep array as a news item', boz: null, metin: () => {
          const d = kopya();
          d.duyurular[2] = 'DERIN';
          return JSON.stringify(d).replace('"DERIN"', derin);
        }, bekle: {}},
      ];
      const bak = () => s.sayfa.evaluate(() => {
        const y = (i) => document.getElementById(i).textContent;
        const l = (i) => [...document.getElementById(i).children].map((e) => e.textContent);
        return {
          ust_etiket: y('ust_etiket'), ust_tarih: y('ust_tarih'), ana_baslik: y('ana_baslik'), ana_ozet: y('ana_ozet'),
          bakim: document.getElementById('bakim').hidden ? null : y('bakim'), hal: y('hal'),
          site: document.getElementById('site').hidden ? null : 'RESMİ SİTE', haberi_oku: !document.getElementById('haberi_oku').hidden,
          son_haberler: l('son_haberler').length, yama_surum: y('yama_surum'), yama_baslik: y('yama_baslik'),
          yama_satirlar: l('yama_satirlar').length, haberler: l('haberler').length, yamalar: l('yamalar').length,
          etkinlikler: l('etkinlikler').length, baglantilar: l('baglantilar').length,
          sayac_kutu: document.getElementById('sayac_kutu').hidden ? null : y('k_gun'),
        };
      });
      await s.icerik(tam);
      const saglam = await bak();
      assert.deepEqual(saglam, {ust_etiket: 'ETKİNLİK', ust_tarih: '1 Ocak 2026', ana_baslik: 'Kış Festivali başladı',
        ana_ozet: 'Kış Festivali başladı özeti', bakim: 'Bakım: Kısa bakım.', hal: 'Bakımda', site: 'RESMİ SİTE', haberi_oku: true,
        son_haberler: 3, yama_surum: '1.4.0', yama_baslik: 'Ejder Geçidi', yama_satirlar: 2, haberler: 5, yamalar: 2,
        etkinlikler: 2, baglantilar: 4, sayac_kutu: '01'});
      for (const c of vakalar) {
        await s.icerik({});  // a blank page first, so that nothing is left over from the case before
        if (c.boz) {
          const d = kopya();
          c.boz(d);
          await s.icerik(d);
        } else {
          await s.ilet({t: 'icerik', metin: c.metin(JSON.stringify(tam))});
        }
        assert.deepEqual(s.hatalar, [], c.ad + ': script error');
        assert.deepEqual(await bak(), {...saglam, ...c.bekle}, c.ad);
      }
      // Every spoilt field at once: still no error, and the fallback never replaces
      // what was rendered.
      const hepsi = kopya();
      for (const c of vakalar) if (c.boz) c.boz(hepsi);
      await s.icerik(hepsi);
      assert.deepEqual(s.hatalar, [], 'all at once');
      const hepsiBozuk = await bak();
      assert.deepEqual([hepsiBozuk.ust_etiket, hepsiBozuk.ana_baslik, hepsiBozuk.son_haberler, hepsiBozuk.haberler, hepsiBozuk.yama_baslik],
          ['DUYURU', '', 3, 5, 'Ejder Geçidi'], 'all at once');
      await s.sayfa.clock.runFor(12000);
      assert.deepEqual(await bak(), hepsiBozuk, 'the fallback overwrote a rendered document');
      assert.deepEqual(await lis(s, 'baglantilar'), ['KAYIT OL', 'ŞİFREMİ UNUTTUM', 'DESTEK'], 'the spoilt link is left out');
      await s.sifirla();
      await s.tikla('#son_haberler > li:nth-child(1)');
      assert.deepEqual([await s.gonderilen(), await s.gizli('haberi_oku')], [[], true], 'a spoilt site opens nothing');
    }));

  it('keeps very long texts inside their boxes', () => ile({boyut: {width: 704, height: 441}}, async (s) => {
    const uzun = (n) => 'Uzunkelime'.repeat(n / 20) + ' ' + 'kısa söz '.repeat(n / 20);
    await s.icerik({
      bakim: {acik: true, mesaj: uzun(50000)},
      baglantilar: {site: SITE},
      duyurular: [{baslik: uzun(400), ozet: uzun(5000), kategori: 'K'.repeat(3000)}, {baslik: uzun(300), kategori: 'Ç'.repeat(2000)}],
      haberler: [{surum: 'S'.repeat(500), baslik: uzun(2000), satirlar: [uzun(3000)]}],
      etkinlikler: [{baslik: uzun(2000), aciklama: uzun(20000), baslangic: '2026-12-09T18:30:00'}],
    });
    await s.ilet({t: 'uyari', mesaj: uzun(20000)});
    await s.ilet(durum('hata', {mesaj: uzun(3000), dosya: 'a/'.repeat(500) + 'b.pak'}));
    const tasanlar = () => s.sayfa.evaluate(() => {
      const sorun = [];
      const kutu = (e) => e.getBoundingClientRect();
      const g = innerWidth, y = innerHeight;
      if (document.documentElement.scrollWidth > g) sorun.push('page wider than the window');
      for (const e of document.querySelectorAll('header, footer, .panel:not([hidden]), .vitrin, .yan, .kart, #uyari, #bakim')) {
        if (e.scrollWidth > e.clientWidth + 1) sorun.push(`${e.id || e.className || e.tagName} scrolls sideways`);
      }
      for (const e of document.querySelectorAll('#bakim, #ust_etiket, #ana_baslik, #ana_ozet, #son_haberler li, #son_yama, #durum, #dosya, .liste li')) {
        if (e.offsetParent === null) continue;
        const r = kutu(e), ust = kutu(e.closest('.panel, footer') || document.body);
        if (r.left < ust.left - 1 || r.right > ust.right + 1) sorun.push(`${e.id || e.tagName} is wider than its area`);
      }
      const u = kutu(document.getElementById('uyari')), alt = kutu(document.querySelector('footer'));
      if (u.top < 0 || u.bottom > alt.top || u.left < 0 || u.right > g) sorun.push('the warning leaves the window or covers the footer');
      const b = kutu(document.getElementById('bakim'));
      if (b.height > y / 2) sorun.push('the maintenance banner fills the window');
      return sorun;
    });
    assert.deepEqual(await tasanlar(), [], 'home tab');
    for (const sekme of ['haber', 'yama', 'etkinlik']) {
      await s.tikla(`#sekmeler [data-sekme="${sekme}"]`);
      assert.deepEqual(await tasanlar(), [], sekme);
    }
  }));

  // The sizes a 720 x 480 window gives at 100, 125 and 150 %, and two larger ones.
  const BOYUTLAR = [[1280, 720], [1080, 583], [704, 441], [560, 350], [464, 281]];

  // Whether a player can reach the element: shown, brought into view by its own
  // scrolling panel, wholly inside the window, not covered by anything (the footer
  // above all) at its centre, and with its label not cut.
  async function ulasilir(s, secici) {
    return s.sayfa.evaluate((sec) => {
      const e = document.querySelector(sec);
      if (!e) return 'missing';
      if (e.closest('[hidden]')) return 'hidden';
      e.scrollIntoView({block: 'nearest', inline: 'nearest'});
      // Only a panel of its own may scroll to show it: the page itself never scrolls.
      for (const k of [document.documentElement, document.body]) {
        if (k.scrollLeft || k.scrollTop) {
          k.scrollLeft = k.scrollTop = 0;
          return 'only reachable by scrolling the whole page';
        }
      }
      const r = e.getBoundingClientRect();
      if (r.width < 4 || r.height < 4) return `too small (${r.width}x${r.height})`;
      if (r.left < -0.5 || r.top < -0.5 || r.right > innerWidth + 0.5 || r.bottom > innerHeight + 0.5) {
        return `outside the window (${Math.round(r.left)},${Math.round(r.top)} to ${Math.round(r.right)},${Math.round(r.bottom)})`;
      }
      const ust = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
      if (!ust || !(ust === e || e.contains(ust))) return 'covered by ' + (ust ? ust.id || ust.className || ust.tagName : 'nothing');
      if (e.tagName === 'BUTTON' && e.scrollWidth > e.clientWidth + 1) return 'label cut';
      return 'ok';
    }, secici);
  }

  for (const [g, y] of BOYUTLAR) {
    it(`keeps every function and state reachable at ${g}×${y}`, () => ile({boyut: {width: g, height: y}}, async (s) => {
      await s.ilet({t: 'ayar', launcher: '0.1.0', baslik: 'Qorvan'});
      await s.icerik({...BELGE, acilis: new Date(Date.now() + 90061000).toISOString(), bakim: {acik: true, mesaj: 'Saat 14:00’e kadar bakım.'}});
      await s.ilet(durum('indirme', {yuzde: 64, i: 37, n: 58, dosya: 'data/harita/ejder_gecidi.pak'}));
      const sorunlar = [];
      const dene = async (secici) => {
        const sonuc = await ulasilir(s, secici);
        if (sonuc !== 'ok') sorunlar.push(`${secici}: ${sonuc}`);
      };
      const ana = ['#logo', '#sekmeler [data-sekme="ana"]', '#sekmeler [data-sekme="haber"]', '#sekmeler [data-sekme="yama"]',
        '#sekmeler [data-sekme="etkinlik"]', '#hal', '#site', '#bakim', '#ust_etiket', '#ana_baslik', '#ana_ozet', '#sayac_kutu',
        '#haberi_oku', '.eylem button[data-sekme="yama"]', '.kart_baslik button', '#son_haberler > li:nth-child(1)',
        '#son_haberler > li:nth-child(3)', '#son_yama', ...[1, 2, 3, 4].map((n) => `#baglantilar button:nth-child(${n})`),
        '.isaret', '#durum', '#cubuk', '#yuzde', '#sayac', '#dosya', '#surum', '#duraklat', '#yeniden', '#oyna'];
      for (const secici of ana) await dene(secici);
      // The footer's buttons work from where they are.
      await s.sifirla();
      await s.tikla('#duraklat');
      await s.ilet(durum('guncel', {surum: '1.4.2'}));
      await s.tikla('#yeniden');
      await s.tikla('#oyna');
      assert.deepEqual(await s.gonderilen(), ['duraklat', 'yeniden', 'oyna']);
      for (const [sekme, liste] of [['haber', 'haberler'], ['yama', 'yamalar'], ['etkinlik', 'etkinlikler']]) {
        await s.tikla(`#sekmeler [data-sekme="${sekme}"]`);
        await dene(`#${liste} > li:first-child`);
        await dene(`#${liste} > li:last-child`);
      }
      await s.tikla('#sekmeler [data-sekme="ana"]');
      await s.ilet({t: 'uyari', mesaj: 'Dosyalar henüz doğrulanmadı.'});
      await dene('#uyari');
      await s.ilet(durum('guncel', {surum: '1.4.2', launcher: true}));
      await dene('#soru p');
      await dene('#soru_evet');
      await dene('#soru_hayir');
      assert.deepEqual(sorunlar, []);
      const tasma = await s.sayfa.evaluate(() => ['header', 'footer', 'html'].filter((k) => {
        const e = document.querySelector(k);
        return e.scrollWidth > e.clientWidth + 1;
      }));
      assert.deepEqual(tasma, [], 'overflowing sideways');
    }));
  }

  it('keeps RESMİ SİTE and the status in the header from 1021 to 1150 px, whatever the title', () => ile({}, async (s) => {
    await s.icerik(BELGE);
    for (const baslik of ['Qorvan', 'Qorvan Çevrim İçi Dünyası Büyük Başlık']) {
      await s.ilet({t: 'ayar', baslik, launcher: '0.1.0'});
      for (let g = 1021; g <= 1150; g += 43) {
        await s.sayfa.setViewportSize({width: g, height: 640});
        assert.equal(await ulasilir(s, '#site'), 'ok', `${baslik} at ${g}`);
        assert.equal(await ulasilir(s, '#hal'), 'ok', `${baslik} at ${g}`);
        assert.equal(await ulasilir(s, '#sekmeler [data-sekme="etkinlik"]'), 'ok', `${baslik} at ${g}`);
      }
    }
  }));

  it('shows a 90-character error in full at 704×441, and the whole status text on hover', () =>
    ile({boyut: {width: 704, height: 441}}, async (s) => {
      const hata = 'Güncelleme indirilemedi: sunucu yanıt vermedi (zaman aşımı 30 s), bağlantınızı denetleyin.';
      assert.equal([...hata].length, 90);
      const gor = () => s.sayfa.$eval('#durum', (e) => {
        const r = e.getBoundingClientRect(), alt = document.querySelector('footer').getBoundingClientRect();
        return {yazi: e.textContent, ipucu: e.title, kesik: e.scrollHeight > e.clientHeight + 1 || e.scrollWidth > e.clientWidth + 1,
          icinde: r.left >= alt.left && r.right <= alt.right && r.top >= alt.top && r.bottom <= alt.bottom};
      });
      await s.ilet(durum('hata', {mesaj: hata}));
      assert.deepEqual(await gor(), {yazi: hata, ipucu: hata, kesik: false, icinde: true});
      await s.ilet(durum('guncel', {surum: '1.4.2'}));
      assert.deepEqual(await gor(), {yazi: 'Oyun güncel (sürüm 1.4.2)', ipucu: 'Oyun güncel (sürüm 1.4.2)', kesik: false, icinde: true});
      // Longer than two lines: cut on the page, whole on hover.
      const cok = hata.repeat(4);
      await s.ilet(durum('hata', {mesaj: cok}));
      const g = await gor();
      assert.deepEqual([g.yazi, g.ipucu, g.icinde], [cok, cok, true]);
      await s.sayfa.setViewportSize({width: 1280, height: 720});
      await s.ilet(durum('hata', {mesaj: 'Sürüm bilgisi alınamadı: sunucuya bağlanılamadı (bağlantı 30 s)'}));
      assert.equal((await gor()).kesik, false, 'a 61-character error at 1280');
    }));

  it('keeps the bar and the percentage still when the spinner hides or the pause label changes', () => ile({}, async (s) => {
    for (const [g, y] of BOYUTLAR) {
      await s.sayfa.setViewportSize({width: g, height: y});
      // The status text changes too, so only where it starts counts for it.
      const yerler = () => s.sayfa.evaluate(() => ['cubuk', 'yuzde', 'durum', 'duraklat', 'yeniden', 'oyna'].map((i) => {
        const r = document.getElementById(i).getBoundingClientRect();
        return i === 'durum' ? `${i} ${r.left},${r.top}` : `${i} ${r.left},${r.top},${r.width}x${r.height}`;
      }));
      await s.ilet(durum('indirme', {yuzde: 40, i: 1, n: 3}));
      const once = await yerler();
      await s.tikla('#duraklat');
      assert.equal(await s.yazi('duraklat'), 'SÜRDÜR');
      assert.deepEqual(await yerler(), once, `${g}: SÜRDÜR`);
      await s.ilet(durum('guncel', {surum: '1.4.2'}));
      assert.equal(await s.gizli('doner'), true);
      assert.deepEqual(await yerler(), once, `${g}: spinner hidden`);
    }
  }));

  it('starts the row under the bar where the bar starts, with or without a file counter', () => ile({}, async (s) => {
    for (const [g, y] of BOYUTLAR) {
      await s.sayfa.setViewportSize({width: g, height: y});
      for (const [ad, ileti] of [['indirme', durum('indirme', {yuzde: 40, i: 1, n: 3, dosya: 'veri/a.pak'})],
        ['hata', durum('hata', {mesaj: 'Diske yazılamadı: veri/a.pak', dosya: 'veri/a.pak'})]]) {
        await s.ilet(ileti);
        const [ilk, cubuk] = await s.sayfa.evaluate(() => {
          const ilk = [...document.querySelector('.alt').children].find((e) => e.getBoundingClientRect().width > 0);
          return [ilk.id, ilk.getBoundingClientRect().left - document.getElementById('cubuk').getBoundingClientRect().left];
        });
        assert.ok(Math.abs(cubuk) < 1, `${g}×${y} ${ad}: #${ilk} starts ${cubuk} px from the bar`);
      }
    }
  }));

  it('cuts a long maintenance text between lines, never through one', () => ile({}, async (s) => {
    await s.icerik({...BELGE, bakim: {acik: true, mesaj: 'Sunucular 20 Aralık Pazar 06:00–08:00 arasında bakımda. ' + 'Bakım notu, uzun açıklama. '.repeat(30)}});
    for (const [g, y] of BOYUTLAR) {
      await s.sayfa.setViewportSize({width: g, height: y});
      const b = await s.sayfa.$eval('#bakim', (e) => {
        e.scrollTop = 0;
        const r = e.getBoundingClientRect(), ust = r.top + e.clientTop, alt = ust + e.clientHeight;
        const aralik = document.createRange();
        aralik.selectNodeContents(e);
        const satirlar = [...aralik.getClientRects()];
        return {kayar: e.scrollHeight > e.clientHeight + 1, gorunen: satirlar.filter((s) => s.top < alt - 0.5).length,
          kesik: satirlar.filter((s) => (s.top < alt - 0.5 && s.bottom > alt + 0.5) || (s.top < ust - 0.5 && s.bottom > ust + 0.5)).length};
      });
      assert.ok(b.kayar && b.gorunen >= 2, `${g}×${y}: the text is not long enough to scroll (${JSON.stringify(b)})`);
      assert.equal(b.kesik, 0, `${g}×${y}: a line of the banner shows only in part`);
    }
  }));

  it('animates only transform and opacity, in short turns, and not at all while hidden or with reduced motion', () =>
    ile({saat: {time: new Date('2026-12-01T12:00:00Z')}, hareket: true}, async (s) => {
      await s.icerik(BELGE);
      await s.ilet(durum('guncel', {surum: '1.4.2'}));
      await s.sayfa.waitForTimeout(400);  // the bar's fill settles (a transition on real time)
      const calisan = () => s.sayfa.evaluate(() => document.getAnimations().filter((a) => a.playState === 'running').map((a) => ({
        ad: a.animationName || a.transitionProperty,
        ozellikler: [...new Set(a.effect.getKeyframes().flatMap((k) => Object.keys(k)))]
            .filter((k) => !['offset', 'computedOffset', 'easing', 'composite'].includes(k)).sort().join(','),
      })));
      const IZINLI = new Set(['opacity', 'transform', 'opacity,transform']);
      const gorulen = new Set();
      // One whole cycle of turns, looked at while each turn moves and after it ends.
      for (let adim = 0; adim < 4; adim++) {
        await s.sayfa.clock.runFor(adim === 0 ? 1600 : 6000 - 1300);
        const simdi = await calisan();
        assert.ok(simdi.length > 0, `turn ${adim}: nothing moves`);
        for (const a of simdi) {
          gorulen.add(a.ad);
          assert.ok(IZINLI.has(a.ozellikler), `${a.ad} animates ${a.ozellikler}`);
        }
        await s.sayfa.clock.runFor(1300);
        await s.sayfa.waitForTimeout(50);
        assert.deepEqual(await calisan(), [], `turn ${adim}: still moving after its turn`);
      }
      assert.deepEqual([...gorulen].sort(), ['isil', 'isilti', 'isilti_ic', 'kor', 'koz', 'nabiz', 'yal']);
      // The spinner and the bar's shine while a run works: transform as well
      // (the buttons' colour changes on that status are brief transitions).
      await s.ilet(durum('indirme', {yuzde: 10, i: 1, n: 2}));
      const dongu = (await calisan()).filter((a) => ['don', 'kay'].includes(a.ad));
      assert.deepEqual(dongu.map((a) => a.ad + ' ' + a.ozellikler).sort(), ['don transform', 'kay transform']);
      await s.ilet(durum('guncel', {surum: '1.4.2'}));

      // Hidden: no turn starts, and what runs is paused.
      const gizle = (gizli) => s.sayfa.evaluate((h) => {
        Object.defineProperty(document, 'hidden', {configurable: true, get: () => h});
        document.dispatchEvent(new Event('visibilitychange'));
      }, gizli);
      await gizle(true);
      let turlar = 0;
      for (let i = 0; i < 8; i++) {
        await s.sayfa.clock.runFor(3000);
        turlar += await s.sayfa.evaluate(() => /\bs-/.test(document.documentElement.className) ? 1 : 0);
      }
      assert.equal(turlar, 0, 'turns while hidden');
      assert.equal(await s.sayfa.evaluate(() => document.documentElement.classList.contains('arkada')), true);
      await gizle(false);
      await s.sayfa.clock.runFor(1600);
      assert.ok((await calisan()).length > 0, 'motion resumes when shown again');

      // Reduced motion asked for while the page runs: nothing moves any more.
      await s.sayfa.emulateMedia({reducedMotion: 'reduce'});
      await s.sayfa.clock.runFor(30000);
      assert.deepEqual(await calisan(), []);
    }));

  it('has dark scrollbars', () => ile({}, async (s) => {
    const renk = await s.sayfa.evaluate(() => [getComputedStyle(document.documentElement).colorScheme,
      getComputedStyle(document.querySelector('.panel')).scrollbarColor]);
    assert.equal(renk[0], 'dark');
    assert.notEqual(renk[1], 'auto');
  }));

  for (const [g, y] of BOYUTLAR) {
    it(`takes screenshots of its main states at ${g}×${y}`, () =>
      ile({saat: {time: new Date('2026-12-01T12:00:00Z')}, hareket: true, boyut: {width: g, height: y}}, async (s) => {
        const klasor = process.env.KV_SAYFA_GORUNTULERI || join(tmpdir(), 'sayfa-goruntuleri');
        mkdirSync(klasor, {recursive: true});
        const cek = async (ad) => {
          // Lets entry animations and the bar's transition finish first.
          await new Promise((r) => setTimeout(r, 450));
          const png = await s.sayfa.screenshot({path: join(klasor, `${g}x${y}-${ad}.png`)});
          assert.ok(png.length > 10000, ad);
        };
        await s.ilet({t: 'ayar', launcher: '0.1.0', baslik: 'Qorvan'});
        await s.ilet(durum('baglanti', {mesaj: 'Sürüm bilgisi alınıyor…'}));
        await cek('1-yukleniyor');
        await s.icerik({...BELGE, acilis: '2026-12-02T13:01:01Z'});
        await s.ilet(durum('indirme', {yuzde: 64, i: 37, n: 58, dosya: 'data/harita/ejder_gecidi.pak', surum: '1.4.0'}));
        await cek('2-indiriliyor');
        await s.ilet(durum('guncel', {mesaj: 'Oyun güncel.', surum: '1.4.0', yuzde: 100, i: 58, n: 58}));
        await cek('3-guncel');
        await s.tikla('[data-sekme="yama"].sekme');
        await cek('3b-yama-notlari');
        await s.tikla('[data-sekme="haber"].sekme');
        await cek('3c-haberler');
        await s.tikla('[data-sekme="ana"].sekme');
        await s.icerik({...BELGE, bakim: {acik: true, mesaj: 'Sunucular saat 14:00’e kadar bakımda; ' + 'bakım notu '.repeat(40)}});
        await s.ilet(durum('hata', {mesaj: 'Güncelleme indirilemedi: sunucu yanıt vermedi (zaman aşımı 30 s), bağlantınızı denetleyin.'}));
        await s.ilet({t: 'uyari', mesaj: 'Dosyalar henüz doğrulanmadı.'});
        await cek('4-hata-bakim');
        await s.ilet({t: 'uyari', mesaj: 'Uzun uyarı '.repeat(2000)});
        await cek('4b-uzun-uyari');
        await s.sayfa.clock.runFor(6000);
        await s.ilet(durum('guncel', {mesaj: 'Oyun güncel.', surum: '1.4.0', launcher: true}));
        await cek('5-yeniden-baslat');
      }));
  }
});
