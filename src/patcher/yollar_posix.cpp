// POSIX has no extended-length form: the absolute path is already the whole
// name of the file.
#include "patcher/yollar.hpp"

namespace kv {

std::u16string uzun_yol(const std::u16string& yol) { return yol; }

}  // namespace kv
