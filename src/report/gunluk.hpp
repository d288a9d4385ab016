// The log file "launcher.log" in the install folder: best effort, one
// timestamped line per call, nothing held open between lines.
#pragma once

#include <string>
#include <string_view>

namespace kv {

// Appends "YYYY-MM-DD hh:mm:ss " + metin + CR LF to klasor_uzun + separator +
// "launcher.log"; a file larger than 1,048,576 bytes is emptied first. Every
// failure is silent. Any thread.
void gunluk_yaz(const std::u16string& klasor_uzun, std::string_view metin);

}  // namespace kv
