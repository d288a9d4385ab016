// Fixture of the publisher's tool tests: a scratch folder with a game folder,
// a key pair made by the tool, and readers that judge the tree with the
// launcher's own parsers.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

#include "destek.hpp"
#include "release/bildirim.hpp"
#include "release/isaretci.hpp"
#include "release/ozet.hpp"
#include "yayin/yayin.hpp"

namespace kv::test {

namespace fs = std::filesystem;

inline std::string sha256(const std::string& veri) {
  Ozet h;
  h.ekle(veri.data(), veri.size());
  unsigned char o[32];
  if (!h.bitir(o)) return "";
  return onaltilik(o);
}

inline std::string satirlar(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& x : v) s += x + "\n";
  return s;
}

struct YayinOrtami {
  fs::path kok = yeni_klasor();
  fs::path oyun = kok / "oyun";
  fs::path yayin = kok / "yayin";
  fs::path anahtar_klasoru = kok / "anahtar";
  yayin::AnahtarSonucu anahtar;
  std::array<unsigned char, 64> acik{};

  YayinOrtami() {
    fs::create_directories(oyun);
    yayin::Rapor r;
    EXPECT_TRUE(yayin::anahtar_uret(anahtar_klasoru, anahtar, r)) << satirlar(r.hatalar);
    for (size_t i = 0; i < 64 && anahtar.acik_hex.size() == 128; ++i) {
      acik[i] =
          static_cast<unsigned char>(std::stoi(anahtar.acik_hex.substr(2 * i, 2), nullptr, 16));
    }
  }

  // A game file at a manifest path, parents created.
  void yaz(const std::string& yol, const std::string& icerik) const {
    fs::path p = oyun / fs::path(yol);
    fs::create_directories(p.parent_path());
    dosya_yaz(p, icerik);
  }

  yayin::HazirlaSecenekleri secenekler(const std::string& surum = "1.0.0") const {
    yayin::HazirlaSecenekleri s;
    s.oyun = oyun;
    s.yayin = yayin;
    s.anahtar = anahtar.ozel_yol;
    s.surum = surum;
    s.zaman = "2025-03-01T10:00:00Z";
    // A new tree is meant to be new here; the refusal has a test of its own.
    s.ilk_yayin = !fs::exists(yayin / "windows" / "son.txt");
    return s;
  }

  bool hazirla(const yayin::HazirlaSecenekleri& s, yayin::HazirlaOzeti& o, yayin::Rapor& r) const {
    return yayin::hazirla(s, o, r);
  }

  // Prepares and expects success.
  yayin::HazirlaOzeti hazirla_tamam(const yayin::HazirlaSecenekleri& s) const {
    yayin::HazirlaOzeti o;
    yayin::Rapor r;
    EXPECT_TRUE(yayin::hazirla(s, o, r)) << satirlar(r.hatalar);
    return o;
  }

  std::string isaretci_metni() const { return dosya_icerigi(yayin / "windows" / "son.txt"); }

  // The pointer as the launcher reads it with this fixture's key.
  Isaretci isaretci() const {
    Isaretci i;
    std::string hata;
    EXPECT_TRUE(isaretci_coz(isaretci_metni(), acik.data(), "windows", i, hata)) << hata;
    return i;
  }

  fs::path bildirim_yolu(const std::string& ozet) const {
    return yayin / "windows" / "bildirim" / (ozet + ".txt");
  }

  fs::path govde_yolu(const std::string& ozet) const {
    return yayin / "dosya" / ozet.substr(0, 2) / ozet;
  }

  // The manifest the pointer names, checked as the launcher checks it.
  Bildirim bildirim() const {
    Isaretci i = isaretci();
    std::string m = dosya_icerigi(bildirim_yolu(i.bildirim));
    EXPECT_EQ(m.size(), i.boyut);
    EXPECT_EQ(sha256(m), i.bildirim);
    Bildirim b;
    std::string hata;
    EXPECT_TRUE(bildirim_coz(m, "windows", b, hata)) << hata;
    EXPECT_EQ(b.surum, i.surum);
    return b;
  }

  bool denetle(yayin::Rapor& r) const {
    yayin::DenetimOzeti o;
    return yayin::denetle(yayin, acik, o, r);
  }
};

}  // namespace kv::test
