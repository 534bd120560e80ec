// The terminfo reader against the system's terminfo library, over every entry of the system's
// database: the same entries known, the same answer for every capability the program asks for.
// Skipped where the library or the database is not there.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <optional>
#include <set>
#include <string>

#include "terminal/TtyTerminfo.h"

#ifdef QUORVALE_HAVE_TINFO
// Last: the library's header defines many lower-case macros.
#include <term.h>
#endif

namespace quorvale {
namespace {

#ifdef QUORVALE_HAVE_TINFO
std::optional<std::string> LibraryString(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return std::nullopt;
  return std::string(value);
}

std::optional<std::string> ReaderString(const char* value) {
  return value ? std::optional<std::string>(value) : std::nullopt;
}

int Negative(int value) { return value < 0 ? -1 : value; }
#endif

TEST(TerminfoLibrary, EveryEntryOfTheSystemReadAsTheLibraryReadsIt) {
#ifndef QUORVALE_HAVE_TINFO
  GTEST_SKIP() << "built without the terminfo library (libncurses-dev) to compare with";
#else
  std::set<std::string> types;
  for (const char* root : {"/usr/share/terminfo", "/lib/terminfo"}) {
    std::error_code error;
    for (const auto& leaf : std::filesystem::directory_iterator(root, error))
      for (const auto& file : std::filesystem::directory_iterator(leaf.path(), error))
        types.insert(file.path().filename().string());
  }
  if (types.empty()) GTEST_SKIP() << "no entries in /usr/share/terminfo or /lib/terminfo";
  const TerminfoPlaces places = TerminfoPlacesOfEnvironment();
  int known = 0, direct = 0;
  for (const std::string& type : types) {
    SCOPED_TRACE(type);
    int status = 0;
    const bool libraryKnows = setupterm(type.c_str(), -1, &status) == 0;
    const TerminalCaps caps = QueryTerminfo(type.c_str(), places);
    EXPECT_EQ(caps.Known, libraryKnows);
    // A refused type (a generic or a printing terminal's) may leave its entry set up too.
    if (!libraryKnows) {
      if (cur_term) del_curterm(cur_term);
      continue;
    }
    ++known;
    direct += caps.DirectColor;
    const bool found = ReadTerminfoEntry(type, places, [&](const TerminfoEntry& entry) {
      for (std::size_t i = 0; i < TerminfoStringCount; ++i) {
        const std::string name(TerminfoStringNames[i]);
        EXPECT_EQ(ReaderString(entry.Strings[i]), LibraryString(name.c_str())) << name;
      }
      EXPECT_EQ(entry.Colors, Negative(tigetnum("colors")));
      EXPECT_EQ(entry.RgbFlag, tigetflag("RGB") > 0);
      EXPECT_EQ(entry.TcFlag, tigetflag("Tc") > 0);
      EXPECT_EQ(entry.RgbNumber, Negative(tigetnum("RGB")));
      EXPECT_EQ(ReaderString(entry.RgbString), LibraryString("RGB"));
    });
    EXPECT_TRUE(found);
    del_curterm(cur_term);
  }
  // The database is the real one: most entries known, some with direct colour.
  EXPECT_GT(known, static_cast<int>(types.size()) / 2);
  EXPECT_GT(direct, 0);
  std::cout << types.size() << " entries, " << known << " known, " << direct
            << " with direct colour\n";
#endif
}

}  // namespace
}  // namespace quorvale
