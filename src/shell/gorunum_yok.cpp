// The web view backend of a Windows build made without the WebView2 SDK: the
// creation fails at once, so the player sees the "component missing" message
// and the window closes. scripts/test.sh refuses such a build where the SDK
// can be had.
#include "shell/gorunum.hpp"

namespace kv {

namespace {

class GorunumYok final : public Gorunum {
 public:
  GorunumSonucu olustur(YerelPencere, const std::u16string&, GorunumSahibi&) override {
    return GorunumSonucu::bulunamadi;
  }
  void ayarla() override {}
  void olaylari_kur() override {}
  void sinirlar(int, int, int, int) override {}
  void goster() override {}
  void gizle() override {}
  void konum_degisti() override {}
  void odaklan() override {}
  bool sayfa_yukle(const std::u16string&) override { return false; }
  std::u16string belge_adresi() override { return {}; }
  void json_gonder(const std::u16string&) override {}
  void kapat() override {}
};

}  // namespace

std::unique_ptr<Gorunum> gorunum_yap() { return std::make_unique<GorunumYok>(); }

}  // namespace kv
