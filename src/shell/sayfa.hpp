#pragma once

#include <string_view>

namespace kv {

// The launcher page: one self-contained UTF-8 HTML document, the same bytes
// on every platform (resources/launcher.html). On Windows it is resource
// RT_RCDATA 1 of the executable; elsewhere the build embeds it.
//
// The view stays valid for the life of the process and is never freed. It is
// empty only when the resource is missing from the executable (a build fault,
// which the caller reports). Any thread may call it.
std::string_view sayfa_baytlari();

}  // namespace kv
