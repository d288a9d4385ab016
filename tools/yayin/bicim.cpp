/*
 * Builds the manifest and pointer texts field by field and turns the public key into hex and back.
 * A pointer takes two steps: isaretci_govdesi makes the body, then imzala signs exactly those
 * bytes and appends the signature line. The body must therefore be final before it is signed.
 */
#include "yayin/bicim.hpp"

#include "release/base64.hpp"
#include "release/imzala.hpp"
#include "release/ozet.hpp"

namespace kv::yayin {

std::string bildirim_metni(const char* platform, std::string_view surum,
                           const std::vector<Dosya>& dosyalar) {
  std::string m = "KvYAMA 1\nplatform ";
  m += platform;
  m += "\nsurum ";
  m += surum;
  m += '\n';
  for (const Dosya& d : dosyalar) {
    m += d.ilk ? "ilk " : "dosya ";
    m += d.ozet;
    m += ' ';
    m += std::to_string(d.boyut);
    m += ' ';
    m += d.yol;
    m += '\n';
  }
  return m;
}

std::string isaretci_govdesi(const char* platform, const Isaretci& i) {
  std::string m = "KvSON 1\nplatform ";
  m += platform;
  m += "\nsurum " + i.surum;
  m += "\nsira " + std::to_string(i.sira);
  m += "\nzaman " + i.zaman;
  m += "\nbildirim " + i.bildirim;
  m += "\nboyut " + std::to_string(i.boyut);
  m += i.zorunlu ? "\nzorunlu 1\n" : "\nzorunlu 0\n";
  return m;
}

bool imzala(const Imzalayici& anahtar, const std::string& govde, std::string& metin) {
  unsigned char imza[64];
  if (!anahtar.imzala(govde.data(), govde.size(), imza)) return false;
  // govde must end in a newline, as isaretci_govdesi leaves it, or "imza" would join the last
  // field. metin is assigned only after signing succeeds.
  metin = govde + "imza " + base64_yaz(imza, sizeof imza) + "\n";
  return true;
}

std::string anahtar_hex(const std::array<unsigned char, 64>& anahtar) {
  // One call formats 32 bytes, so the 64-byte key goes in two halves.
  return onaltilik(anahtar.data()) + onaltilik(anahtar.data() + 32);
}

bool anahtar_hex_coz(std::string_view hex, std::array<unsigned char, 64>& anahtar) {
  return onaltilik_coz(hex, anahtar.data(), anahtar.size());
}

}  // namespace kv::yayin
