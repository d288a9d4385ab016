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

// SHA-256 (digest text) and size of a plain file, read in 1 MiB blocks.
bool ozetle(const fs::path& yol, std::string& ozet, uint64_t& boyut, std::string& hata);

// Writes `icerik` to `yol` through `yol` + ".tmp": create, write, flush, and
// rename over `yol` with write-through. On failure the temporary file is
// removed and `yol` is untouched.
bool atomik_yaz(const fs::path& yol, std::string_view icerik, std::string& hata);

// Copies `kaynak` to `hedef` through `hedef` + ".tmp", hashing what it copies;
// renames into place only when the copy has exactly `boyut` bytes and digest
// `ozet` (a source that changed since it was hashed is refused).
bool govde_kopyala(const fs::path& kaynak, const fs::path& hedef, const std::string& ozet,
                   uint64_t boyut, std::string& hata);

// Runs is(i) for every i in [0, n) on `isci` threads (0: one per core); `is`
// must be safe to call concurrently for different i. Returns when all are done.
void paralel(size_t n, unsigned isci, const std::function<void(size_t)>& is);

}  // namespace kv::yayin
