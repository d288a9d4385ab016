// The content feed: the publisher's content document, fetched once per
// windowed run on a thread of its own and handed to the page unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "report/durum.hpp"

namespace kv {

// The largest content body accepted, in bytes.
inline constexpr uint64_t ICERIK_SINIRI = 262144;

// {"t":"icerik","metin":<the body quoted as one JSON string>}.
std::string icerik_iletisi(std::string_view govde);

// The content thread's body: GET of `url` with a client of its own, at most
// ICERIK_SINIRI bytes; a non-empty, valid UTF-8 body goes to `ilet` as one
// icerik message. Every failure (empty address, transfer, size, empty or
// invalid body) ends silently: nothing is sent, logged or retried. Blocks for
// the transfer; any thread.
void icerik_al(const std::u16string& url, const IletiFn& ilet);

}  // namespace kv
