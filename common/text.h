// Length-prefixed texts of single bytes with a declared capacity. Storing a
// longer text keeps only its first characters, so a capacity is written once,
// in a declaration, and never as a cut at each use.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

template <std::size_t N>
class Text {
  static_assert(N >= 1 && N <= 255, "a text holds at most 255 characters");

 public:
  static constexpr std::size_t kCapacity = N;

  Text() = default;
  Text(std::string_view s) { Assign(s); }  // NOLINT: cutting is the point
  Text(const char* s) : Text(std::string_view(s)) {}  // NOLINT
  Text(const std::string& s) : Text(std::string_view(s)) {}  // NOLINT
  template <std::size_t M>
  Text(const Text<M>& other) : Text(other.View()) {}  // NOLINT

  Text& operator=(std::string_view s) {
    Assign(s);
    return *this;
  }
  Text& operator+=(std::string_view s) {
    const std::size_t room = N - length_;
    const std::size_t n = s.size() < room ? s.size() : room;
    if (n == 0) return *this;  // an empty view may hold no pointer at all
    std::memcpy(data_ + length_, s.data(), n);
    length_ = static_cast<unsigned char>(length_ + n);
    return *this;
  }
  Text& operator+=(char c) { return *this += std::string_view(&c, 1); }

  std::string_view View() const { return {data_, length_}; }
  operator std::string_view() const { return View(); }  // NOLINT
  std::string Str() const { return std::string(View()); }

  std::size_t Size() const { return length_; }
  bool Empty() const { return length_ == 0; }
  // Byte i, counted from 0.
  unsigned char operator[](std::size_t i) const {
    return static_cast<unsigned char>(data_[i]);
  }

  friend bool operator==(const Text& a, std::string_view b) {
    return a.View() == b;
  }

 private:
  void Assign(std::string_view s) {
    length_ = 0;
    *this += s;
  }

  unsigned char length_ = 0;
  char data_[N] = {};
};

// The capacities the programs use, each named by its role.
using FileName = Text<12>;  // a file name without its directory
using FullName =
    Text<79>;  // a directory, or a full name handed to the platform
using WorkName = Text<80>;   // the title, and names taken out of longer texts
using FullPath = Text<128>;  // a full path, or a command line
using WorkText = Text<255>;  // a working text, such as a line read from a file
using ClockText = Text<8>;   // "HH:MM:SS"

// The most characters of a path that its directory part keeps.
constexpr std::size_t kDirPartChars = 67;

// Joins any mix of texts, strings and characters into one string; store the
// result in a Text to cut it to that text's capacity.
template <typename... Parts>
std::string Concat(const Parts&... parts) {
  std::string out;
  // Measured first, the whole is allocated once.
  out.reserve((std::string_view(parts).size() + ... + 0));
  (out.append(std::string_view(parts)), ...);
  return out;
}

// Concat stored in a text of capacity N, cut as storing Concat's result
// would cut it, and with no string between.
template <std::size_t N, typename... Parts>
Text<N> ConcatText(const Parts&... parts) {
  Text<N> out;
  ((out += std::string_view(parts)), ...);
  return out;
}
