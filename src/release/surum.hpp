// The release version text, as the pointer and the manifest both carry it.
#pragma once

#include <string_view>

namespace kv {

// 1 to 24 ASCII characters: the first a letter or digit, the others letters,
// digits, '.', '_' or '-'. Pure; any thread.
bool surum_gecerli(std::string_view surum);

}  // namespace kv
