// On Windows every path the patcher hands to the system is in extended-length
// form, so that no length limit or name rewriting of the Win32 layer applies.
#include "patcher/yollar.hpp"

namespace kv {

std::u16string uzun_yol(const std::u16string& yol) { return uzun_yol_windows(yol); }

}  // namespace kv
