#include "tools/uupc_spool_name.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr std::size_t kSystemChars = 8;  // of a system name that count
constexpr unsigned char kFirstByte = '#';
constexpr unsigned char kLastByte = 'z';
constexpr unsigned kByteValues = kLastByte - kFirstByte + 1;
constexpr std::string_view kDigits =
    "!#$%&'()-0123456789@^_`abcdefghijklmnopqrstuvwxyz{}~";
constexpr unsigned kBase = kDigits.size();
// A dropped remote name counts in steps of this, a dropped local name in
// ones.
constexpr unsigned kRemoteWeight = 8;
constexpr std::size_t kBaseNameDigits = 8;
constexpr std::size_t kExtensionDigits = 3;

// A number of any size, as base-52 digits, least significant first; zero
// has none. A long name's number far outgrows 64 bits.
using Number = std::vector<uint8_t>;

void MultiplyAdd(Number& number, unsigned factor, unsigned addend) {
  unsigned carry = addend;
  for (uint8_t& digit : number) {
    const unsigned value = digit * factor + carry;
    digit = static_cast<uint8_t>(value % kBase);
    carry = value / kBase;
  }
  for (; carry != 0; carry /= kBase) {
    number.push_back(static_cast<uint8_t>(carry % kBase));
  }
}

bool CanPack(std::string_view name) {
  for (unsigned char c : name) {
    if (c < kFirstByte || c > kLastByte || c == '/') return false;
  }
  return true;
}

std::size_t LeadingMatch(std::string_view name, std::string_view system) {
  std::size_t length = 0;
  while (length < kSystemChars && length < name.size() &&
         length < system.size() && name[length] == system[length]) {
    ++length;
  }
  return length;
}

// Most significant digit first; zero is written as one digit.
std::string DigitsOf(const Number& number) {
  if (number.empty()) return std::string(1, kDigits[0]);
  std::string digits;
  for (auto digit = number.rbegin(); digit != number.rend(); ++digit) {
    digits += kDigits[*digit];
  }
  return digits;
}

// More digits than a base name holds keep the first eight and, as the
// extension, the last ones, at most three, that are not among those.
std::string ShortName(const std::string& digits) {
  if (digits.size() <= kBaseNameDigits) return digits;
  const std::size_t tail =
      std::max(kBaseNameDigits, digits.size() - kExtensionDigits);
  return digits.substr(0, kBaseNameDigits) + "." + digits.substr(tail);
}

}  // namespace

bool UupcSpoolName(std::string_view local, std::string_view remote,
                   std::string_view name, std::string* path) {
  if (remote.empty() || name.empty() || !CanPack(name)) return false;
  std::string folders = std::string(remote.substr(0, kSystemChars)) + "/";
  // "D.", "X.", "C." and the like give the file's kind its own folder.
  if (name.size() >= 2 && name[0] >= 'A' && name[0] <= 'Z' && name[1] == '.') {
    folders += name[0];
    folders += '/';
    name.remove_prefix(2);
  }
  // Of the two system names only the longer match is dropped; the number
  // starts from how much of which one that was, so it is not lost.
  const std::size_t remote_match = LeadingMatch(name, remote);
  const std::size_t local_match = LeadingMatch(name, local);
  Number number;
  if (remote_match >= local_match) {
    MultiplyAdd(number, 1, static_cast<unsigned>(remote_match) * kRemoteWeight);
    name.remove_prefix(remote_match);
  } else {
    MultiplyAdd(number, 1, static_cast<unsigned>(local_match));
    name.remove_prefix(local_match);
  }
  for (unsigned char c : name) {
    MultiplyAdd(number, kByteValues, static_cast<unsigned>(c - kFirstByte));
  }
  *path = folders + ShortName(DigitsOf(number));
  return true;
}
