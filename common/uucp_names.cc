/*
 * Both public checks run one scan over the name and differ only in whether a space passes.
 */
#include "common/uucp_names.h"

namespace {

bool IsSystemNameChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
}

bool AllOf(std::string_view name, bool spaces) {
  // The loop would find nothing to refuse in an empty name and accept it.
  if (name.empty()) return false;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (!IsSystemNameChar(byte) && !(spaces && byte == ' ')) return false;
  }
  return true;
}

}  // namespace

bool IsUucpName(std::string_view name) { return AllOf(name, true); }

bool IsUucpSystemName(std::string_view name) { return AllOf(name, false); }
