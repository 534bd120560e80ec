// The terminfo reader: compiled entries made by hand in both formats, with their user-defined
// part, broken in every way a file can be; and where the entry of a type is looked for.
#include "terminal/TerminfoEntry.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TempFiles.h"
#include "terminal/TtyTerminfo.h"

namespace quorvale {
namespace {

// Standard places in the compiled order: booleans gn 6, hc 7; number colors 13; strings.
constexpr int Cup = 10, Smcup = 28, Rmcup = 40, Kf1 = 66, Kf12 = 217;

// A user-defined capability: a flag, a number or a string.
struct Extra {
  enum Type { Flag, Number, Text };
  Extra(std::string name, Type kind, int value = 0, std::string str = {})
      : Name(std::move(name)), Kind(kind), Value(value), Str(std::move(str)) {}
  std::string Name;
  Type Kind;
  int Value;        // the flag's byte, the number, or a string's offset where Str is empty
  std::string Str;  // a string's value
};

// A compiled entry, written as the terminfo compiler lays it out.
struct EntrySource {
  bool Wide = false;  // the format with 32-bit numbers
  std::string Names = "qv-test|a hand-made entry";
  std::vector<int> Booleans;
  std::vector<int> Numbers;                          // -1 absent, -2 cancelled
  std::vector<std::pair<int, std::string>> Strings;  // place -> value
  std::vector<std::pair<int, int>> RawOffsets;       // place -> an offset as it is (-1, -2, ...)
  std::vector<Extra> Extras;
};

void Short(std::vector<uint8_t>& out, int value) {
  out.push_back(static_cast<uint8_t>(value & 0xff));
  out.push_back(static_cast<uint8_t>((value >> 8) & 0xff));
}

void Number(std::vector<uint8_t>& out, int value, bool wide) {
  Short(out, value);
  if (wide) Short(out, value >> 16);
}

void PadToEven(std::vector<uint8_t>& out) {
  if (out.size() % 2) out.push_back(0);
}

std::vector<uint8_t> Compiled(const EntrySource& source) {
  int strings = 0;
  for (auto& [at, value] : source.Strings) strings = std::max(strings, at + 1);
  for (auto& [at, value] : source.RawOffsets) strings = std::max(strings, at + 1);
  std::vector<int> offsets(static_cast<std::size_t>(strings), -1);
  std::string table;
  for (auto& [at, value] : source.Strings) {
    offsets[static_cast<std::size_t>(at)] = static_cast<int>(table.size());
    table += value;
    table += '\0';
  }
  for (auto& [at, value] : source.RawOffsets) offsets[static_cast<std::size_t>(at)] = value;

  std::vector<uint8_t> out;
  Short(out, source.Wide ? 01036 : 0432);
  Short(out, static_cast<int>(source.Names.size() + 1));
  Short(out, static_cast<int>(source.Booleans.size()));
  Short(out, static_cast<int>(source.Numbers.size()));
  Short(out, strings);
  Short(out, static_cast<int>(table.size()));
  out.insert(out.end(), source.Names.begin(), source.Names.end());
  out.push_back(0);
  for (int b : source.Booleans) out.push_back(static_cast<uint8_t>(b));
  PadToEven(out);
  for (int n : source.Numbers) Number(out, n, source.Wide);
  for (int o : offsets) Short(out, o);
  out.insert(out.end(), table.begin(), table.end());
  if (source.Extras.empty()) return out;

  // The user-defined part: flags, numbers, strings, each kind in the order given.
  std::vector<const Extra*> flags, numbers, texts;
  for (const Extra& e : source.Extras)
    (e.Kind == Extra::Flag ? flags : e.Kind == Extra::Number ? numbers : texts).push_back(&e);
  std::string values, names;
  std::vector<int> valueOffsets, nameOffsets;
  for (const Extra* e : texts) {
    if (e->Str.empty()) {
      valueOffsets.push_back(e->Value);
      continue;
    }
    valueOffsets.push_back(static_cast<int>(values.size()));
    values += e->Str + '\0';
  }
  for (const auto* kind : {&flags, &numbers, &texts})
    for (const Extra* e : *kind) {
      nameOffsets.push_back(static_cast<int>(names.size()));
      names += e->Name + '\0';
    }
  PadToEven(out);
  Short(out, static_cast<int>(flags.size()));
  Short(out, static_cast<int>(numbers.size()));
  Short(out, static_cast<int>(texts.size()));
  Short(out, static_cast<int>(valueOffsets.size() + nameOffsets.size()));
  Short(out, static_cast<int>(values.size() + names.size()));
  for (const Extra* e : flags) out.push_back(static_cast<uint8_t>(e->Value));
  PadToEven(out);
  for (const Extra* e : numbers) Number(out, e->Value, source.Wide);
  for (int o : valueOffsets) Short(out, o);
  for (int o : nameOffsets) Short(out, o);
  out.insert(out.end(), values.begin(), values.end());
  out.insert(out.end(), names.begin(), names.end());
  return out;
}

// The entry's strings point into bytes: they must outlive it.
TerminfoEntry Parsed(const std::vector<uint8_t>& bytes) {
  return ParseTerminfo(bytes.data(), bytes.size());
}
TerminfoEntry Parsed(std::vector<uint8_t>&&) = delete;

std::optional<std::string> StringOf(const TerminfoEntry& entry, TerminfoString which) {
  const char* value = entry.String(which);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

// An entry of each format, with its standard capabilities absent, cancelled and set, and an odd
// names' size so that the pad byte before the numbers is needed.
TEST(TerminfoEntry, BothFormatsAndTheirAbsentAndCancelledCapabilities) {
  for (const bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "32-bit numbers" : "16-bit numbers");
    EntrySource source;
    source.Wide = wide;
    source.Names = "qv|odd";  // 7 bytes with its NUL, and 8 booleans: an odd offset
    source.Booleans = {0, 0, 0, 0, 0, 0, 0, 0};
    source.Numbers = std::vector<int>(14, -1);
    source.Numbers[13] = wide ? 0x1000000 : 256;
    source.Strings = {{Cup, "\x1b[%i%p1%d;%p2%dH"}, {Kf1, "\x1bOP"}, {Kf12, "\x1b[24~"}};
    source.RawOffsets = {{Smcup, -2}, {Rmcup, -1}};
    const std::vector<uint8_t> bytes = Compiled(source);
    const TerminfoEntry entry = Parsed(bytes);
    ASSERT_TRUE(entry.Valid);
    EXPECT_FALSE(entry.Generic);
    EXPECT_EQ(entry.Colors, wide ? 0x1000000 : 256);
    EXPECT_EQ(StringOf(entry, TerminfoString::Cup), "\x1b[%i%p1%d;%p2%dH");
    EXPECT_EQ(StringOf(entry, TerminfoString::Kf1), "\x1bOP");
    EXPECT_EQ(StringOf(entry, TerminfoString::Kf12), "\x1b[24~");
    EXPECT_EQ(StringOf(entry, TerminfoString::Smcup), std::nullopt);  // cancelled
    EXPECT_EQ(StringOf(entry, TerminfoString::Rmcup), std::nullopt);  // absent
    EXPECT_EQ(StringOf(entry, TerminfoString::Kdch1), std::nullopt);  // past the strings' count
    EXPECT_FALSE(entry.RgbFlag || entry.TcFlag);
    EXPECT_EQ(entry.RgbNumber, -1);

    source.Numbers[13] = -2;
    const std::vector<uint8_t> cancelled = Compiled(source);
    EXPECT_EQ(Parsed(cancelled).Colors, -1) << "cancelled";
    source.Numbers.resize(13);
    const std::vector<uint8_t> fewer = Compiled(source);
    EXPECT_EQ(Parsed(fewer).Colors, -1) << "past the numbers' count";
  }
}

// RGB as a flag, a number or a string, Tc as a flag, among other user-defined capabilities.
TEST(TerminfoEntry, UserDefinedCapabilities) {
  struct Case {
    const char* What;
    std::vector<Extra> Extras;
    bool RgbFlag, TcFlag;
    int RgbNumber;
    std::optional<std::string> RgbString;
  } cases[] = {
      {"RGB flag", {{"AX", Extra::Flag, 1}, {"RGB", Extra::Flag, 1}}, true, false, -1, {}},
      {"RGB flag cancelled", {{"RGB", Extra::Flag, 0xfe}}, false, false, -1, {}},
      {"Tc flag", {{"Tc", Extra::Flag, 1}, {"XT", Extra::Flag, 1}}, false, true, -1, {}},
      {"RGB number", {{"RGB", Extra::Number, 8}, {"U8", Extra::Number, 1}}, false, false, 8, {}},
      {"RGB number cancelled", {{"RGB", Extra::Number, -2}}, false, false, -1, {}},
      {"RGB string",
       {{"Ss", Extra::Text, 0, "\x1b[%p1%d q"}, {"RGB", Extra::Text, 0, "8/8/8"}},
       false,
       false,
       -1,
       "8/8/8"},
      {"RGB string cancelled", {{"RGB", Extra::Text, -2}}, false, false, -1, {}},
      {"all kinds",
       {{"Tc", Extra::Flag, 1}, {"RGB", Extra::Number, 24}, {"Se", Extra::Text, 0, "\x1b[2 q"}},
       false,
       true,
       24,
       {}},
      {"the first of a name counts",
       {{"RGB", Extra::Flag, 0}, {"RGB", Extra::Flag, 1}},
       false,
       false,
       -1,
       {}},
  };
  for (const bool wide : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.What) + (wide ? ", 32-bit numbers" : ", 16-bit numbers"));
      EntrySource source;
      source.Wide = wide;
      source.Strings = {{Cup, "x"}};  // an odd string table: the part after it starts on a pad
      source.Extras = c.Extras;
      const std::vector<uint8_t> bytes = Compiled(source);
      const TerminfoEntry entry = Parsed(bytes);
      ASSERT_TRUE(entry.Valid);
      EXPECT_EQ(entry.RgbFlag, c.RgbFlag);
      EXPECT_EQ(entry.TcFlag, c.TcFlag);
      EXPECT_EQ(entry.RgbNumber, c.RgbNumber);
      EXPECT_EQ(entry.RgbString ? std::optional<std::string>(entry.RgbString) : std::nullopt,
                c.RgbString);
      EXPECT_EQ(StringOf(entry, TerminfoString::Cup), "x");
    }
}

// A broken file: no entry at all where its standard part does not fit, the capability absent
// where only it is broken, the user-defined part ignored where that is broken.
TEST(TerminfoEntry, BrokenFilesAreNeverReadPastTheirEnd) {
  EntrySource source;
  source.Booleans = {1};
  source.Numbers = std::vector<int>(14, 8);
  source.Strings = {{Cup, "\x1b[H"}, {Kf1, "\x1bOP"}};
  source.Extras = {{"RGB", Extra::Flag, 1}};
  const std::vector<uint8_t> good = Compiled(source);
  ASSERT_TRUE(Parsed(good).Valid);
  ASSERT_TRUE(Parsed(good).RgbFlag);
  const std::size_t tableSizeAt = 10;

  // Each cut to a fresh buffer of its own size, so that a read past it is the sanitizer's; kept
  // while the entries point into them.
  std::vector<std::unique_ptr<uint8_t[]>> kept;
  auto parsedCopy = [&kept](const std::vector<uint8_t>& bytes) {
    kept.push_back(std::make_unique_for_overwrite<uint8_t[]>(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), kept.back().get());
    return ParseTerminfo(kept.back().get(), bytes.size());
  };

  const std::size_t standardEnd =
      Compiled(
          EntrySource{
              source.Wide, source.Names, source.Booleans, source.Numbers, source.Strings, {}, {}})
          .size();
  for (std::size_t cut = 0; cut < good.size(); ++cut) {
    const TerminfoEntry entry =
        parsedCopy(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut)));
    EXPECT_EQ(entry.Valid, cut >= standardEnd) << "cut at " << cut;
    EXPECT_FALSE(entry.RgbFlag) << "cut at " << cut;
  }

  auto with = [&](std::size_t at, int value) {
    std::vector<uint8_t> bytes = good;
    bytes[at] = static_cast<uint8_t>(value & 0xff);
    bytes[at + 1] = static_cast<uint8_t>((value >> 8) & 0xff);
    return bytes;
  };
  struct Case {
    const char* What;
    std::vector<uint8_t> Bytes;
    bool Valid;
  } cases[] = {
      {"wrong magic", with(0, 0433), false},
      {"byte-swapped magic", with(0, 0x1a01), false},
      {"names past the end", with(2, 30000), false},
      {"negative names' size", with(2, -3), false},
      {"booleans past the end", with(4, 0x7fff), false},
      {"numbers past the end", with(6, 0x7fff), false},
      {"strings past the end", with(8, 0x7fff), false},
      {"string table past the end", with(tableSizeAt, 0x7fff), false},
      {"negative string table", with(tableSizeAt, -1), false},
      {"user-defined counts past the end", with(standardEnd + (standardEnd % 2), 0x7fff), true},
      {"user-defined table past the end", with(standardEnd + (standardEnd % 2) + 8, 0x7fff), true},
  };
  for (const Case& c : cases) {
    const TerminfoEntry entry = parsedCopy(c.Bytes);
    EXPECT_EQ(entry.Valid, c.Valid) << c.What;
    EXPECT_FALSE(entry.RgbFlag) << c.What;
  }

  // Offsets: past the table, into it without a NUL after, and negative ones besides -1 and -2.
  for (const int offset : {4, 100, 0x7fff, -3, -0x8000}) {
    EntrySource broken = source;
    broken.RawOffsets = {{Kf1, offset}};
    broken.Strings = {{Cup, "\x1b[H"}};  // a table of 4 bytes
    const std::vector<uint8_t> bytes = Compiled(broken);
    const TerminfoEntry entry = Parsed(bytes);
    ASSERT_TRUE(entry.Valid) << offset;
    EXPECT_EQ(StringOf(entry, TerminfoString::Kf1), std::nullopt) << offset;
    EXPECT_EQ(StringOf(entry, TerminfoString::Cup), "\x1b[H") << offset;
  }
  // The table's last string without its NUL: the table is one byte shorter than its text.
  {
    EntrySource last = source;
    last.Extras.clear();
    std::vector<uint8_t> bytes = Compiled(last);
    bytes.pop_back();  // the NUL of kf1's "\x1bOP", the table's last string
    const int table = bytes[tableSizeAt] | bytes[tableSizeAt + 1] << 8;
    bytes[tableSizeAt] = static_cast<uint8_t>(table - 1);
    const TerminfoEntry entry = parsedCopy(bytes);
    ASSERT_TRUE(entry.Valid);
    EXPECT_EQ(StringOf(entry, TerminfoString::Kf1), std::nullopt);
    EXPECT_EQ(StringOf(entry, TerminfoString::Cup), "\x1b[H");
  }
  // A user-defined name offset past its table, and a value without its NUL.
  {
    EntrySource extra = source;
    extra.Extras = {{"RGB", Extra::Text, 0, "8"}, {"Tc", Extra::Flag, 1}};
    std::vector<uint8_t> bytes = Compiled(extra);
    const std::size_t at = standardEnd + standardEnd % 2;
    // Offsets after the counts and the flag (+ pad): the value's, then the names' (Tc, RGB).
    const std::size_t nameOffsets = at + 10 + 2 + 2;
    bytes[nameOffsets] = 0x7f;  // Tc's name far past the table
    const TerminfoEntry entry = parsedCopy(bytes);
    ASSERT_TRUE(entry.Valid);
    EXPECT_FALSE(entry.TcFlag);
    EXPECT_EQ(entry.RgbString ? std::string(entry.RgbString) : "", "8");
  }
  EXPECT_FALSE(parsedCopy(std::vector<uint8_t>(TerminfoMaxFileSize + 1, 0)).Valid);
}

// A directory tree of entries, each type named for what the test looks for.
class TerminfoSearch : public ::testing::Test {
 protected:
  TempDir Root;
  std::string Dir(const std::string& name) {
    const std::string dir = Root.Path() + "/" + name;
    std::filesystem::create_directories(dir);
    return dir;
  }
  // An entry of type name in dir whose colors says which one it is.
  void Write(const std::string& dir, const std::string& name, int colors, bool hex = false) {
    EntrySource source;
    source.Names = name;
    source.Numbers = std::vector<int>(14, -1);
    source.Numbers[13] = colors;
    source.Strings = {{Cup, "\x1b[%i%p1%d;%p2%dH"}};
    static constexpr char Digits[] = "0123456789abcdef";
    const auto first = static_cast<uint8_t>(name[0]);
    const std::string leaf =
        hex ? std::string{Digits[first >> 4], Digits[first & 15]} : std::string(1, name[0]);
    std::filesystem::create_directories(dir + "/" + leaf);
    WriteBytes(dir + "/" + leaf + "/" + name, Compiled(source));
  }
  static int ColorsOf(const char* name, const TerminfoPlaces& places) {
    const TerminalCaps caps = QueryTerminfo(name, places);
    return caps.Known ? caps.Colors : 0;
  }
};

TEST_F(TerminfoSearch, TerminfoThenHomeThenTheListThenTheSystem) {
  const std::string terminfo = Dir("terminfo"), home = Dir("home"), one = Dir("one"),
                    two = Dir("two");
  const std::string list = one + ":" + two;
  const TerminfoPlaces places{terminfo.c_str(), home.c_str(), list.c_str(), false};
  Write(terminfo, "qv-order", 1);
  Write(home + "/.terminfo", "qv-order", 2);
  Write(one, "qv-order", 3);
  Write(two, "qv-order", 4);
  EXPECT_EQ(ColorsOf("qv-order", places), 1);
  std::filesystem::remove(terminfo + "/q/qv-order");
  EXPECT_EQ(ColorsOf("qv-order", places), 2);
  std::filesystem::remove(home + "/.terminfo/q/qv-order");
  EXPECT_EQ(ColorsOf("qv-order", places), 3);
  std::filesystem::remove(one + "/q/qv-order");
  EXPECT_EQ(ColorsOf("qv-order", places), 4);
  // The hex form where the first character's directory has none.
  Write(one, "qv-order", 5, true);
  EXPECT_EQ(ColorsOf("qv-order", places), 5);
  // A file that is no entry is passed over.
  WriteBytes(terminfo + "/q/qv-order",
             {'n', 'o', 't', ' ', 'a', 'n', ' ', 'e', 'n', 't', 'r', 'y', '!'});
  EXPECT_EQ(ColorsOf("qv-order", places), 5);

  // The system's directories come last, and in place of an empty element of the list.
  Write(two, "xterm", 4242);
  const std::string emptyFirst = ":" + two, emptyInside = one + "::" + two;
  const int systemColors = ColorsOf("xterm", {});
  ASSERT_GT(systemColors, 0) << "the xterm entry comes with ncurses-base";
  EXPECT_EQ(ColorsOf("xterm", {nullptr, nullptr, two.c_str(), false}), 4242);
  EXPECT_EQ(ColorsOf("xterm", {nullptr, nullptr, emptyFirst.c_str(), false}), systemColors);
  EXPECT_EQ(ColorsOf("xterm", {nullptr, nullptr, emptyInside.c_str(), false}), systemColors);
}

// From the environment, as the program asks; with raised rights, none of it.
TEST_F(TerminfoSearch, EnvironmentAndRaisedRights) {
  const std::string terminfo = Dir("terminfo"), dirs = Dir("dirs"), home = Dir("home");
  Write(terminfo, "xterm", 4201);
  Write(terminfo, "qv-env", 4202);
  Write(home + "/.terminfo", "qv-home", 4203);
  Write(dirs, "qv-dirs", 4204);
  struct Saved {
    const char* Name;
    std::optional<std::string> Value;
  } saved[] = {{"TERMINFO", {}}, {"HOME", {}}, {"TERMINFO_DIRS", {}}};
  for (Saved& s : saved)
    if (const char* v = std::getenv(s.Name)) s.Value = v;
  setenv("TERMINFO", terminfo.c_str(), 1);
  setenv("HOME", home.c_str(), 1);
  setenv("TERMINFO_DIRS", dirs.c_str(), 1);
  EXPECT_EQ(QueryTerminfo("xterm", -1).Colors, 4201);
  EXPECT_EQ(QueryTerminfo("qv-env", -1).Colors, 4202);
  EXPECT_EQ(QueryTerminfo("qv-home", -1).Colors, 4203);
  EXPECT_EQ(QueryTerminfo("qv-dirs", -1).Colors, 4204);
  TerminfoPlaces secure = TerminfoPlacesOfEnvironment();
  EXPECT_FALSE(secure.Secure);
  secure.Secure = true;
  EXPECT_NE(ColorsOf("xterm", secure), 4201);
  EXPECT_GT(ColorsOf("xterm", secure), 0);
  for (const char* name : {"qv-env", "qv-home", "qv-dirs"}) EXPECT_EQ(ColorsOf(name, secure), 0);
  for (const Saved& s : saved) s.Value ? setenv(s.Name, s.Value->c_str(), 1) : unsetenv(s.Name);
}

// Names that are no type: none of them is looked up as a path, even where the file is there.
TEST_F(TerminfoSearch, NamesThatWouldBePathsAreRefused) {
  const std::string terminfo = Dir("terminfo");
  Write(Root.Path(), "qv-escape", 7);  // Root/q/qv-escape
  Write(terminfo, "q", 8);
  const TerminfoPlaces places{terminfo.c_str(), nullptr, nullptr, false};
  EXPECT_EQ(ColorsOf("q", places), 8);
  const std::string longName(TerminfoMaxName + 1, 'q');
  for (const char* name : {"", ".", "..", "../q/qv-escape", "q/../q", "/q", longName.c_str()})
    EXPECT_FALSE(QueryTerminfo(name, places).Known) << name;
}

// A FIFO, a directory or a file too large where an entry would be is passed over at once (the
// open never waits for a writer), and the search goes on.
TEST_F(TerminfoSearch, FilesThatAreNoEntriesArePassedOver) {
  const std::string terminfo = Dir("terminfo"), list = Dir("list");
  for (const char* name : {"qv-fifo", "qv-dir", "qv-big"}) Write(list, name, 7);
  std::filesystem::create_directories(terminfo + "/q/qv-dir");
  ASSERT_EQ(::mkfifo((terminfo + "/q/qv-fifo").c_str(), 0600), 0);
  WriteBytes(terminfo + "/q/qv-big", std::vector<uint8_t>(TerminfoMaxFileSize + 1, 0));
  const TerminfoPlaces places{terminfo.c_str(), nullptr, list.c_str(), false};
  for (const char* name : {"qv-fifo", "qv-dir", "qv-big"})
    EXPECT_EQ(ColorsOf(name, places), 7) << name;
}

// What the program takes from an entry: unknown where the library would refuse it.
TEST_F(TerminfoSearch, GenericAndPrintingTerminalsAreUnknown) {
  const std::string terminfo = Dir("terminfo");
  const TerminfoPlaces places{terminfo.c_str(), nullptr, nullptr, false};
  for (const int flag : {6, 7}) {
    EntrySource source;
    source.Booleans = std::vector<int>(8, 0);
    source.Booleans[static_cast<std::size_t>(flag)] = 1;
    source.Strings = {{Cup, "\x1b[H"}};
    std::filesystem::create_directories(terminfo + "/q");
    WriteBytes(terminfo + "/q/qv-test", Compiled(source));
    EXPECT_FALSE(QueryTerminfo("qv-test", places).Known) << flag;
    source.Booleans[static_cast<std::size_t>(flag)] = 0;
    WriteBytes(terminfo + "/q/qv-test", Compiled(source));
    const TerminalCaps caps = QueryTerminfo("qv-test", places);
    EXPECT_TRUE(caps.Known && caps.CanAddress) << flag;
  }
}

}  // namespace
}  // namespace quorvale
