// The real program in tmux when its own file cannot be used: a damaged file at the start, a
// directory that a save cannot write into, a file-size limit that a save cannot stay within.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>

#include "Tmux.h"

namespace quorvale::e2e {
namespace {

std::string Listing(const std::string& dir) { return Shell("ls -A " + Quote(dir)); }

// The screen's rows one after the other: a line longer than a row reads on across the next.
std::string Flowing(const Screen& s) {
  std::string text;
  for (int y = 1; y <= static_cast<int>(s.Rows.size()); ++y) text += s.Row(y);
  return text;
}

TEST(SelfStorage, DamagedFileStopsBeforeAnythingIsDrawn) {
  Tmux t;
  Shell("cp " + Quote(BuiltProgram()) + " " + Quote(t.Program));
  // One byte of the program part changed, the integrity record left as it was: the last byte
  // before it, which the loader does not need, so the program still starts.
  std::string damaged = ReadFile(t.Program);
  ASSERT_GT(damaged.size(), 4096u);
  const std::size_t at = damaged.size() - 233 - 1;
  damaged[at] = static_cast<char>(damaged[at] ^ 0x01);
  std::ofstream(t.Program, std::ios::binary | std::ios::trunc) << damaged;
  t.StartProgram(t.Program, {});
  ASSERT_EQ(t.WaitExit(), 128);
  const Screen s = t.Capture();
  EXPECT_TRUE(s.Contains("program file damaged or changed: " + t.Program)) << s.Dump();
  // Before it, in the shipped language, what happened and what to do.
  EXPECT_NE(Flowing(s).find("Die Programmdatei " + t.Program +
                            " wurde nach dem Bauen verändert (zum Beispiel mit strip)"),
            std::string::npos)
      << s.Dump();
  EXPECT_FALSE(s.Contains("Aschaffenburg")) << s.Dump();
  EXPECT_EQ(ReadFile(t.Program), damaged);
}

// F3 saves at once; the directory refuses the new copy. The message comes after the terminal is
// given back, and the file and the directory are as they were.
TEST(SelfStorage, SaveIntoAReadOnlyDirectoryEndsWith128) {
  Tmux t;
  const std::string dir = t.Dir + "/ro";
  const std::string program = dir + "/quorvale";
  Shell("mkdir " + Quote(dir) + " && cp " + Quote(BuiltProgram()) + " " + Quote(program));
  const std::string before = ReadFile(program);
  // Root writes into any directory: the program then runs as nobody, in a directory of nobody.
  const bool root = ::geteuid() == 0;
  if (root) Shell("chmod 755 " + Quote(t.Dir) + " && chown -R 65534:65534 " + Quote(dir));
  Shell("chmod 555 " + Quote(dir));
  if (root)
    t.StartProgram("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", program});
  else
    t.StartProgram(program, {});
  ASSERT_TRUE(t.WaitForText("Aschaffenburg")) << t.Capture().Dump();
  t.Keys({"F3"});
  const int status = t.WaitExit();
  const Screen s = t.Capture();
  Shell("chmod 755 " + Quote(dir));
  ASSERT_EQ(status, 128) << s.Dump();
  // F3 switched to English before the save: the line before the program's own says why in it.
  const std::string explanation = "The settings cannot be saved in " + program +
                                  ": permission denied. Copy the program into a folder of your " +
                                  "own, e.g. with cp " + program + " ~/.local/bin/, and start " +
                                  "that copy.";
  EXPECT_EQ(Flowing(s).find(explanation), 80u) << s.Dump();
  EXPECT_TRUE(s.Contains("can't open myself access denied!")) << s.Dump();
  EXPECT_FALSE(s.Contains("Aschaffenburg")) << s.Dump();
  EXPECT_EQ(ReadFile(program), before);
  EXPECT_EQ(Listing(dir), "quorvale\n");
}

// Under a file-size limit smaller than the program, the new copy cannot be written whole: the
// save ends with its message, and the file and the directory are as they were.
TEST(SelfStorage, SaveBeyondTheFileSizeLimitEndsWith128) {
  Tmux t;
  const std::string dir = t.Dir + "/limited";
  const std::string program = dir + "/quorvale";
  Shell("mkdir " + Quote(dir) + " && cp " + Quote(BuiltProgram()) + " " + Quote(program));
  const std::string before = ReadFile(program);
  ASSERT_GT(before.size(), 100u * 1024);
  t.StartProgram(program, {}, "ulimit -f 100");
  ASSERT_TRUE(t.WaitForText("Aschaffenburg")) << t.Capture().Dump();
  t.Keys({"F3"});
  const int status = t.WaitExit();
  const Screen s = t.Capture();
  ASSERT_EQ(status, 128) << s.Dump();
  EXPECT_EQ(Flowing(s).find("The settings cannot be saved in " + program + ": file too large."),
            80u)
      << s.Dump();
  EXPECT_TRUE(s.Contains("can't open myself access denied!")) << s.Dump();
  EXPECT_EQ(ReadFile(program), before);
  EXPECT_EQ(Listing(dir), "quorvale\n");
}

}  // namespace
}  // namespace quorvale::e2e
