#include "terminal/Codeset.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

#include "pc/Cp437.h"

namespace quorvale {

namespace {

// One conversion of the C library, for whole short texts.
class Converter {
 public:
  Converter(const std::string& to, const char* from) : Handle(iconv_open(to.c_str(), from)) {}
  Converter(const char* to, const std::string& from) : Handle(iconv_open(to, from.c_str())) {}
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  ~Converter() {
    if (Open()) iconv_close(Handle);
  }
  bool Open() const { return Handle != reinterpret_cast<iconv_t>(-1); }

  // The converted text; empty where any of it cannot be converted.
  std::string Convert(std::string_view text) {
    if (!Open()) return {};
    iconv(Handle, nullptr, nullptr, nullptr, nullptr);  // from the initial state
    char out[16];
    char* in = const_cast<char*>(text.data());  // iconv's interface; it does not write there
    std::size_t inLeft = text.size();
    char* at = out;
    std::size_t outLeft = sizeof out;
    if (iconv(Handle, &in, &inLeft, &at, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0 ||
        iconv(Handle, nullptr, nullptr, &at, &outLeft) == static_cast<std::size_t>(-1))
      return {};
    return std::string(out, static_cast<std::size_t>(at - out));
  }

 private:
  iconv_t Handle;
};

bool Printable(unsigned char b) { return (b >= 0x20 && b < 0x7F) || b >= 0xA0; }

// The VT100 line character (acsc's first of a pair) that shows a code page 437 glyph: the
// double and mixed lines as the single line of the same shape.
char VtLineChar(uint8_t glyph) {
  // clang-format off
  switch (glyph) {
    case 0xB3: case 0xBA: return 'x';  // vertical
    case 0xC4: case 0xCD: return 'q';  // horizontal
    case 0xDA: case 0xC9: case 0xD5: case 0xD6: return 'l';  // top left
    case 0xBF: case 0xBB: case 0xB7: case 0xB8: return 'k';  // top right
    case 0xC0: case 0xC8: case 0xD3: case 0xD4: return 'm';  // bottom left
    case 0xD9: case 0xBC: case 0xBD: case 0xBE: return 'j';  // bottom right
    case 0xC3: case 0xC6: case 0xC7: case 0xCC: return 't';  // tee to the right
    case 0xB4: case 0xB5: case 0xB6: case 0xB9: return 'u';  // tee to the left
    case 0xC1: case 0xCA: case 0xCF: case 0xD0: return 'v';  // tee up
    case 0xC2: case 0xCB: case 0xD1: case 0xD2: return 'w';  // tee down
    case 0xC5: case 0xCE: case 0xD7: case 0xD8: return 'n';  // cross
    case 0xB0: case 0xB1: case 0xB2: return 'a';  // the shades: the checker board
    case 0xDB: return '0';  // full block
    case 0x04: return '`';  // diamond
    case 0x18: return '-';  // arrows
    case 0x19: return '.';
    case 0x1A: return '+';
    case 0x1B: return ',';
    case 0xF8: return 'f';  // degree
    case 0xF1: return 'g';  // plus or minus
    case 0xF3: return 'y';  // less or equal
    case 0xF2: return 'z';  // greater or equal
    case 0xE3: return '{';  // pi
    case 0x9C: return '}';  // pound
    case 0x07: case 0xF9: case 0xFA: return '~';  // bullet
    default: return 0;
  }
  // clang-format on
}

// ASCII look-alikes of 01h-1Fh, 7Fh and 80h-FFh.
constexpr std::string_view LowLookAlikes = "oo*****ooooodd*><|!PS#|^v><L-^v";
constexpr std::string_view HighLookAlikes =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--%%!<>"
    "###|++++++|+++++"
    "++++-++++++++-++"
    "+++++++++++#####"
    "aBGpSsutFOOd8fen"
    "=+><()/~o..vn2# ";
static_assert(LowLookAlikes.size() == 0x1F && HighLookAlikes.size() == 0x80);

char LookAlike(uint8_t glyph) {
  if (glyph == 0) return ' ';
  if (glyph < 0x20) return LowLookAlikes[glyph - 1u];
  if (glyph == 0x7F) return '^';
  if (glyph >= 0x80) return HighLookAlikes[glyph - 0x80u];
  return static_cast<char>(glyph);
}

void Set(GlyphTable::Bytes& bytes, std::string_view text) {
  bytes.Size = 0;
  for (char c : text) bytes.Data[bytes.Size++] = c;
}

// The locale the C library takes for the characters: the one named, or for "" the environment's.
std::string_view CharacterLocale(const char* name) {
  if (*name) return name;
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"})
    if (const char* value = std::getenv(variable); value != nullptr && *value) return value;
  return "C";
}

// Whether a locale's name says that its characters are UTF-8 or ASCII (C, POSIX). Then nothing is
// loaded to learn it: the locale's tables and the converters' list would be mapped, about 150 KB
// of a board's peak memory, for an answer its name gives.
bool NamesUtf8OrAscii(std::string_view name) {
  if (name == "C" || name == "POSIX") return true;
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return false;
  const std::size_t modifier = name.find('@', dot);
  const std::string_view codeset =
      name.substr(dot + 1, modifier == std::string_view::npos ? modifier : modifier - dot - 1);
  // As the C library compares codesets: letters in lower case, digits, nothing else.
  std::string normal;
  for (char c : codeset) {
    if (c >= 'A' && c <= 'Z')
      normal += static_cast<char>(c - 'A' + 'a');
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
      normal += c;
  }
  return normal == "utf8";
}

}  // namespace

bool SevenBitString(std::string_view capability) {
  for (char c : capability)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

[[gnu::cold]] std::string CodesetOfLocale(const char* name) {
  if (NamesUtf8OrAscii(CharacterLocale(name))) return {};
  locale_t locale = newlocale(LC_CTYPE_MASK, name, static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return {};
  std::string codeset = nl_langinfo_l(CODESET, locale);
  freelocale(locale);
  // The C and POSIX locales name ASCII.
  if (codeset == "UTF-8" || codeset == "ANSI_X3.4-1968") return {};
  return codeset;
}

GlyphTable CodesetGlyphs(const std::string& codeset, const AlternateCharset& alternate) {
  GlyphTable table;
  const bool hasAlternate = !alternate.On.empty() && !alternate.Off.empty() &&
                            alternate.On.size() <= table.AlternateOn.Data.size() &&
                            alternate.Off.size() <= table.AlternateOff.Data.size() &&
                            SevenBitString(alternate.On) && SevenBitString(alternate.Off);
  bool usesAlternate = false;
  Converter toCodeset(codeset, "UTF-8");
  for (std::size_t b = 0; b < table.Glyphs.size(); ++b) {
    const auto glyph = static_cast<uint8_t>(b);
    GlyphTable::Bytes& bytes = table.Glyphs[b];
    if (glyph >= 0x20 && glyph < 0x7F) {
      Set(bytes, std::string_view(reinterpret_cast<const char*>(&glyph), 1));
      continue;
    }
    std::string utf8;
    AppendUtf8(utf8, Cp437Glyphs[b]);
    if (std::string own = toCodeset.Convert(utf8);
        own.size() == 1 && Printable(static_cast<unsigned char>(own[0]))) {
      Set(bytes, own);
      continue;
    }
    // acsc pairs the VT100 character with what the terminal shows it by, in the alternate set.
    if (const char line = VtLineChar(glyph); hasAlternate && line != 0) {
      for (std::size_t i = 0; i + 1 < alternate.Chars.size(); i += 2) {
        const auto shown = static_cast<unsigned char>(alternate.Chars[i + 1]);
        if (alternate.Chars[i] == line && Printable(shown)) {
          Set(bytes, alternate.Chars.substr(i + 1, 1));
          table.Alternate[b] = true;
          usesAlternate = true;
          break;
        }
      }
      if (table.Alternate[b]) continue;
    }
    const char lookAlike = LookAlike(glyph);
    Set(bytes, std::string_view(&lookAlike, 1));
  }
  if (usesAlternate) {
    Set(table.AlternateOn, alternate.On);
    Set(table.AlternateOff, alternate.Off);
  }
  return table;
}

std::array<uint8_t, 128> CodesetKeys(const std::string& codeset) {
  std::array<uint8_t, 128> keys{};
  Converter fromCodeset("UTF-8", codeset);
  for (int b = 0xA0; b < 0x100; ++b) {
    const char typed = static_cast<char>(b);
    const std::string utf8 = fromCodeset.Convert(std::string_view(&typed, 1));
    if (utf8.empty()) continue;
    std::size_t at = 0;
    const char32_t c = DecodeUtf8(utf8, at);
    // Only characters outside ASCII: the glyphs of the control range would act as keys.
    if (const uint8_t code = Cp437FromUnicode(c, 0); at == utf8.size() && code >= 0x80)
      keys[static_cast<std::size_t>(b - 0x80)] = code;
  }
  return keys;
}

}  // namespace quorvale
