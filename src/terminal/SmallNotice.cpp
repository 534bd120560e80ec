#include "terminal/SmallNotice.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quorvale {

namespace {

// The notice in its forms, longest first; "80 x 25." is one word, so it is never cut.
constexpr std::string_view NoticeForms[][8] = {
    {"Quorvale", "needs", "a", "terminal", "of", "at", "least", "80 x 25."},
    {"Quorvale", "needs", "at", "least", "80 x 25."},
    {"Needs", "at", "least", "80 x 25."},
    {"Needs", "80 x 25."},
    {"80 x 25."},
    {"80 x 25"},
    {"80x25"},
};

// Wraps the words into lines of at most columns; empty when a word is longer.
std::vector<std::string> Wrap(const std::string_view (&words)[8], std::size_t columns) {
  std::vector<std::string> lines;
  for (std::string_view word : words) {
    if (word.empty()) break;
    if (word.size() > columns) return {};
    if (!lines.empty() && lines.back().size() + 1 + word.size() <= columns) {
      lines.back() += ' ';
      lines.back() += word;
    } else {
      lines.emplace_back(word);
    }
  }
  return lines;
}

}  // namespace

std::vector<std::string> SmallNoticeLines(int columns, int rows) {
  // A terminal that does not tell its size (0) gets the sentence as it is.
  std::size_t width = columns > 0 ? static_cast<std::size_t>(columns) : SIZE_MAX;
  std::size_t height = rows > 0 ? static_cast<std::size_t>(rows) : SIZE_MAX;
  for (const auto& form : NoticeForms) {
    std::vector<std::string> lines = Wrap(form, width);
    if (!lines.empty() && lines.size() <= height) return lines;
  }
  return {};  // narrower than "80x25": nothing is better than a cut number
}

std::string SmallNoticeBytes(int columns, int rows) {
  std::string bytes;
  std::vector<std::string> lines = SmallNoticeLines(columns, rows);
  for (std::size_t i = 0; i < lines.size(); ++i)
    bytes += "\x1b[" + std::to_string(i + 1) + ";1H" + lines[i];
  return bytes;
}

}  // namespace quorvale
