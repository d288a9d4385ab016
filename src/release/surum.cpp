/*
 * Decides whether a version text is acceptable by comparing bytes with fixed ASCII ranges, so the
 * locale has no say.
 */
#include "release/surum.hpp"

namespace kv {

namespace {

bool harf_ya_da_rakam(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

bool surum_gecerli(std::string_view surum) {
  if (surum.empty() || surum.size() > 24 || !harf_ya_da_rakam(surum[0])) return false;
  // For a one-character text such as "7" the rest is empty and the loop passes it.
  for (char c : surum.substr(1))
    if (!harf_ya_da_rakam(c) && c != '.' && c != '_' && c != '-') return false;
  return true;
}

}  // namespace kv
