// Texts are written as UTF-8 literals and turned into code page 437 bytes at compile time:
// "Menü"_cp is a std::string_view of the bytes 4D 65 6E 81.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "pc/Cp437.h"

namespace quorvale {

template <std::size_t N>
struct Utf8Literal {
  char Bytes[N]{};
  consteval Utf8Literal(const char (&s)[N]) {  // NOLINT: implicit by design
    for (std::size_t i = 0; i < N; ++i) Bytes[i] = s[i];
  }
  consteval std::size_t Count() const {
    std::size_t n = 0;
    std::string_view s(Bytes, N - 1);
    for (std::size_t i = 0; i < s.size(); ++n) DecodeUtf8(s, i);
    return n;
  }
};

template <std::size_t N>
struct Cp437Text {
  std::array<char, N + 1> Bytes{};
  constexpr operator std::string_view() const { return {Bytes.data(), N}; }  // NOLINT
  constexpr std::string_view View() const { return {Bytes.data(), N}; }
};

template <Utf8Literal S>
consteval auto MakeCp437() {
  Cp437Text<S.Count()> out;
  std::string_view s(S.Bytes, sizeof(S.Bytes) - 1);
  Cp437FromUtf8(s, out.Bytes.begin(),
                [](char32_t) -> uint8_t { throw "character without a code page 437 form"; });
  return out;
}

template <Utf8Literal S>
inline constexpr auto Cp437Constant = MakeCp437<S>();

namespace literals {
template <Utf8Literal S>
constexpr std::string_view operator""_cp() {
  return Cp437Constant<S>.View();
}
}  // namespace literals

// Code page 437 text in upper case: "a".."z" and the umlauts ü, ä and ö; nothing else.
std::string UpperText(std::string_view text);

}  // namespace quorvale
