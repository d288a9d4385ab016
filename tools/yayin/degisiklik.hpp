// The change list of hazirla: what a release changes against the previous
// one, what players of the last two releases download for it, and the
// summary and JSON the publisher reads.
#pragma once

#include <vector>

#include "release/bildirim.hpp"
#include "release/isaretci.hpp"
#include "yayin/ipucu.hpp"
#include "yayin/yayin.hpp"

namespace kv::yayin {

// The change list against the previous release's manifest (null: none),
// matched by path as Windows matches it (case aside), sorted most downloaded
// first. Fills ozet.degisiklikler, yeni_dosya, yeni_bayt and kalkan_dosya.
void farki_hesapla(const Bildirim* onceki, const std::vector<Dosya>& girdiler, HazirlaOzeti& ozet);

// Adds what the hints give each change and the totals per earlier release.
void maliyetleri_ekle(const std::vector<EskiYayin>& eskiler, const IpucuOzeti& ipucu,
                      HazirlaOzeti& ozet);

// The summary lines for stdout: the release, the change list (at most 40
// lines), the totals, and the upload order.
void ozet_yaz(const Isaretci& i, const HazirlaOzeti& o, Rapor& r);

}  // namespace kv::yayin
