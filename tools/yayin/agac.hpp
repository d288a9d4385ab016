// File helpers of the publisher's tool, over the project's file layer: whole
// reads with a cap, streaming digests, writes through a temporary file and a
// rename, and a small pool for the hashing. Errors come back as a text that
// names the path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace kv::yayin {

namespace fs = std::filesystem;

// Names inside the tree, relative to its root ('/' separated), and the same
// below a given root.
std::string isaretci_adi();                         // windows/son.txt
std::string bildirim_adi(const std::string& ozet);  // windows/bildirim/<ozet>.txt
std::string govde_adi(const std::string& ozet);     // dosya/<ozet[0..2)>/<ozet>
// The history: a copy of each published pointer, by its sequence number in
// ten digits, so that names sort as numbers: windows/gecmis/0000000007.txt.
std::string gecmis_klasoru();  // windows/gecmis
std::string gecmis_adi(uint64_t sira);
fs::path agacta(const fs::path& kok, const std::string& ad);

// The path's bytes as the system holds them ('/' separated on POSIX).
std::string baytlar(const fs::path& yol);

// The path in the file layer's form; empty when its bytes are not UTF-8.
std::u16string katman_yolu(const fs::path& yol);

// A path or name as it is safe to print: control bytes and bytes that do not
// form UTF-8 are shown as \xNN.
std::string gorunur(std::string_view yol);

// Reads up to `sinir` + 1 bytes of a plain file into `icerik`, so that the
// caller sees when a file is longer than `sinir`. False with `hata` when it
// cannot be opened or read.
bool oku(const fs::path& yol, uint64_t sinir, std::string& icerik, std::string& hata);

// Sees each block read, on the reading thread: progress, the key search.
using BlokFn = std::function<void(const unsigned char* veri, uint32_t n)>;

// SHA-256 (digest text) and size of a plain file, read in 1 MiB blocks, each
// also handed to `blok` when it is set.
bool ozetle(const fs::path& yol, std::string& ozet, uint64_t& boyut, std::string& hata,
            const BlokFn& blok = nullptr);

// Writes `icerik` to `yol` through `yol` + ".tmp": create, write, flush, and
// rename over `yol` with write-through. On failure the temporary file is
// removed and `yol` is untouched.
bool atomik_yaz(const fs::path& yol, std::string_view icerik, std::string& hata);

// Copies `kaynak` to `hedef` through `hedef` + ".tmp", hashing what it copies;
// renames into place only when the copy has exactly `boyut` bytes and digest
// `ozet` (a source that changed since it was hashed is refused).
// Each block copied goes to `blok` when it is set.
bool govde_kopyala(const fs::path& kaynak, const fs::path& hedef, const std::string& ozet,
                   uint64_t boyut, std::string& hata, const BlokFn& blok = nullptr);

// Runs is(i) for every i in [0, n) on `isci` threads (0: one per core); `is`
// must be safe to call concurrently for different i. Returns when all are done.
void paralel(size_t n, unsigned isci, const std::function<void(size_t)>& is);

}  // namespace kv::yayin
