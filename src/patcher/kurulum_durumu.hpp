// The install state file ".yama_durum" and the two file operations it uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "release/bildirim.hpp"

namespace kv {

// Paths, each once, ascending by bytes, kept as one text and a place in it
// each: a previous state of 100,000 paths costs its own bytes and eight more
// a path, where a tree of strings took about a hundred.
class YolKumesi {
 public:
  YolKumesi() = default;
  YolKumesi(std::initializer_list<std::string_view> yollar);
  template <typename It>
  YolKumesi(It bas, It son) {
    for (; bas != son; ++bas) ekle(*bas);
    duzenle();
  }

  // Takes `metin` as the text; the paths are then pieces of it (isaretle).
  void metni_al(std::string metin) { metin_ = std::move(metin); parcalar_.clear(); }
  void isaretle(size_t bas, size_t uzunluk);
  // Appends a path to the text.
  void ekle(std::string_view yol);
  // Sorts and drops repeats; due once after the pieces are in.
  void duzenle();

  std::string_view metin() const { return metin_; }
  size_t size() const { return parcalar_.size(); }
  bool empty() const { return parcalar_.empty(); }
  std::string_view operator[](size_t i) const {
    return std::string_view(metin_).substr(parcalar_[i].first, parcalar_[i].second);
  }
  bool operator==(const YolKumesi& o) const;

  class const_iterator {
   public:
    const_iterator(const YolKumesi* k, size_t i) : k_(k), i_(i) {}
    std::string_view operator*() const { return (*k_)[i_]; }
    const_iterator& operator++() { ++i_; return *this; }
    bool operator!=(const const_iterator& o) const { return i_ != o.i_; }
    bool operator==(const const_iterator& o) const { return i_ == o.i_; }

   private:
    const YolKumesi* k_;
    size_t i_;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, parcalar_.size()}; }

 private:
  std::string metin_;
  std::vector<std::pair<uint32_t, uint32_t>> parcalar_;  // offset, length
};

struct YamaDurum {
  uint64_t sira = 0;
  YolKumesi yollar;
};

// Reads klasor_uzun + separator + ".yama_durum" (at most 32 MiB); never fails
// (sira 0 and no paths when there is no usable file). The first line gives
// sira when it is 1 to 18 ASCII digits; every later non-empty line that passes
// yol_gecerli is a path.
YamaDurum durum_oku(const std::u16string& klasor_uzun);

// The parse of durum_oku over the bytes of a state file: never fails.
YamaDurum durum_coz(std::string_view icerik);

// Writes the state atomically (through ".yama_durum.tmp"): sira and LF, then
// the yol of every entry without ilk, ascending by bytes, each with LF. True
// when the new file is in place.
bool durum_yaz(const std::u16string& klasor_uzun, uint64_t sira,
               const std::vector<Dosya>& dosyalar);

// Reads the whole file (opened for reading, read sharing only) if it is no
// larger than `sinir`, in chunks of at most 1 MiB; false for no file, a
// folder, a larger file or a read that fails or ends early.
bool dosya_oku(const std::u16string& yol, uint64_t sinir, std::string& cikti);

// Replaces `hedef` with exactly `veri` through hedef + ".tmp" (created or
// truncated, written in 1 MiB chunks, flushed) and a replacing write-through
// rename; a failure leaves `hedef` as it was and no temporary file.
bool atomik_yaz(const std::u16string& hedef, const std::string& veri);

}  // namespace kv
