// A page resource that holds nothing but the byte order mark, for the
// launcher variant that shows the "Arayüz yüklenemedi." failure for real.
// Linked before the shell library, it stands in for the embedded page.
#include "shell/sayfa.hpp"

namespace kv {

std::string_view sayfa_baytlari() { return "\xEF\xBB\xBF"; }

}  // namespace kv
