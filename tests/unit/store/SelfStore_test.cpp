#include "store/SelfStore.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "FakeHost.h"
#include "FaultyFiles.h"
#include "ProgramImage.h"
#include "SaveCases.h"
#include "store/Integrity.h"

namespace quorvale {
namespace {

constexpr std::size_t TailSize = IntegritySize + BlockSize;
const std::string CannotOpen = "can't open myself access denied!";
const std::string InstallCommand = "cmake --install build --prefix ~/.local";

// The console after a failure: a line end, the explanation on a line of its own, then the
// program's own line. Empty when the console is not so.
std::string Explanation(const std::string& console, const std::string& line) {
  const std::string end = "\n" + line + "\n";
  if (console.size() <= end.size() + 1 || console[0] != '\n' || !console.ends_with(end)) return {};
  std::string text = console.substr(1, console.size() - 1 - end.size());
  return text.find('\n') == std::string::npos ? text : std::string();
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

struct stat StatOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info;
}

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Gives the file time stamps in the past, so that a rewrite that forgets them shows.
void SetOldTimes(const std::string& path) {
  const timespec times[2] = {{700000000, 123456789}, {800000000, 987654321}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class SelfStoreTest : public ::testing::Test {
 public:
  void SetUp() override {
    Path = MakeProgramFile(Dir.Path(), SampleBlock());
    SetOldTimes(Path);
    Host.ExecutablePath = Path;
  }

  // The exit code, or -1 when LoadConfig returned.
  int Load(Block& record) {
    try {
      LoadConfig(Store, Bytes(record));
    } catch (const ProgramExit& exit) {
      return exit.Code;
    }
    return -1;
  }

  int Save(Block record) {
    try {
      SaveConfig(Store, Bytes(record));
    } catch (const ProgramExit& exit) {
      return exit.Code;
    }
    return -1;
  }

  void Loaded() {
    Block record{};
    ASSERT_EQ(Load(record), -1) << Host.Console;
  }

  // Only the program file is left in the directory: no temporary file.
  void ExpectNoLeftovers() { EXPECT_EQ(Dir.Names(), std::vector<std::string>{"quorvale"}); }

  TempDir Dir;
  std::string Path;
  FakeHost Host;
  SelfStore Store{Host};
};

TEST(Integrity, IsTheCrc32OfEverythingButTheRecord) {
  const std::string check = "123456789";
  EXPECT_EQ(IntegrityOf({reinterpret_cast<const uint8_t*>(check.data()), check.size()}),
            0xCBF43926u);
  std::vector<uint8_t> file(TailSize + 9, 0);
  std::memcpy(file.data(), check.data(), 9);
  const uint32_t blank = IntegrityOf(file);
  for (std::size_t i = 9; i < 9 + IntegritySize; ++i) file[i] = 0xAB;  // the record itself
  EXPECT_EQ(IntegrityOf(file), blank);
  file.back() = 1;
  EXPECT_NE(IntegrityOf(file), blank);
}

TEST_F(SelfStoreTest, ShippedBlockLoadsTheShippedValues) {
  Block record{};
  ASSERT_EQ(Load(record), -1) << Host.Console;
  EXPECT_EQ(BytesOf(record), BytesOf(SampleBlock()));
  EXPECT_EQ(Store.Path, Path);
  EXPECT_EQ(Store.ConfigPos, FakeProgramSize + IntegritySize);
  EXPECT_EQ(Host.Console, "");
}

TEST_F(SelfStoreTest, BlockChangedByOtherMeansLoadsAsItIs) {
  Block patched = SampleBlock();
  patched[0] = 200;    // a name longer than its field
  patched[193] = 100;  // far out of any range
  patched[208] = 0xFF;
  patched.back() = 2;
  MakeProgramFile(Dir.Path(), patched);
  Block record{};
  ASSERT_EQ(Load(record), -1) << Host.Console;
  EXPECT_EQ(BytesOf(record), BytesOf(patched));
}

TEST_F(SelfStoreTest, SavingTheRecordUnchangedLeavesTheFileAsItWas) {
  const std::vector<uint8_t> before = ReadBytes(Path);
  Loaded();
  const struct stat old = StatOf(Path);  // after every read of the test and of the start
  ASSERT_EQ(Save(SampleBlock()), -1) << Host.Console;
  const struct stat now = StatOf(Path);  // before reading: a read may set the access time
  EXPECT_EQ(ReadBytes(Path), before);
  EXPECT_EQ(now.st_size, old.st_size);
  EXPECT_EQ(now.st_mode, old.st_mode);
  EXPECT_TRUE(SameTime(now.st_mtim, old.st_mtim));
  EXPECT_TRUE(SameTime(now.st_atim, old.st_atim));
  ExpectNoLeftovers();
}

TEST_F(SelfStoreTest, SaveChangesOnlyTheLastBytesAndKeepsSizeAndTimes) {
  const std::vector<uint8_t> before = ReadBytes(Path);
  Loaded();
  const struct stat old = StatOf(Path);  // after every read of the test and of the start
  ASSERT_EQ(Save(Edited()), -1) << Host.Console;
  const struct stat now = StatOf(Path);  // before reading: a read may set the access time

  const std::vector<uint8_t> after = ReadBytes(Path);
  ASSERT_EQ(after.size(), before.size());
  EXPECT_TRUE(std::equal(before.begin(), before.end() - TailSize, after.begin()));
  EXPECT_NE(std::vector<uint8_t>(after.end() - TailSize, after.end() - BlockSize),
            std::vector<uint8_t>(before.end() - TailSize, before.end() - BlockSize));
  EXPECT_EQ(BlockOf(after), BytesOf(Edited()));
  EXPECT_TRUE(IntegrityHolds(after));

  EXPECT_EQ(now.st_mode, old.st_mode);
  EXPECT_EQ(now.st_uid, old.st_uid);
  EXPECT_EQ(now.st_gid, old.st_gid);
  EXPECT_TRUE(SameTime(now.st_mtim, old.st_mtim));
  EXPECT_TRUE(SameTime(now.st_atim, old.st_atim));
  ExpectNoLeftovers();

  // The next start reads what was saved.
  FakeHost next;
  next.ExecutablePath = Path;
  SelfStore nextStore(next);
  Block record{};
  LoadConfig(nextStore, Bytes(record));
  EXPECT_EQ(BytesOf(record), BytesOf(Edited()));
}

TEST_F(SelfStoreTest, SavingTwiceEqualsSavingOnce) {
  Loaded();
  ASSERT_EQ(Save(Edited()), -1);
  const std::vector<uint8_t> once = ReadBytes(Path);
  ASSERT_EQ(Save(Edited()), -1);
  EXPECT_EQ(ReadBytes(Path), once);
  // And back: the shipped record gives the shipped file again.
  ASSERT_EQ(Save(SampleBlock()), -1);
  EXPECT_EQ(ReadBytes(Path), ReadBytes(MakeProgramFile(Dir.Path(), SampleBlock(), "fresh")));
}

TEST_F(SelfStoreTest, ReadOnlyFileIsSavedAndStaysReadOnly) {
  ASSERT_EQ(::chmod(Path.c_str(), 0555), 0);
  Loaded();
  ASSERT_EQ(Save(Edited()), -1) << Host.Console;
  EXPECT_EQ(BlockOf(ReadBytes(Path)), BytesOf(Edited()));
  EXPECT_EQ(StatOf(Path).st_mode & 07777, 0555u);
  ExpectNoLeftovers();
}

TEST_F(SelfStoreTest, OwnerGroupAndSetIdBitsAreKept) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another owner needs root";
  ASSERT_EQ(::chown(Path.c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(Path.c_str(), 06755), 0);
  Loaded();
  ASSERT_EQ(Save(Edited()), -1) << Host.Console;
  const struct stat now = StatOf(Path);
  EXPECT_EQ(now.st_uid, 65534u);
  EXPECT_EQ(now.st_gid, 65534u);
  EXPECT_EQ(now.st_mode & 07777, 06755u);
}

TEST_F(SelfStoreTest, StartedThroughASymbolicLinkTheRealFileIsSaved) {
  const std::string link = Dir.Path() + "/link";
  ASSERT_EQ(::symlink(Path.c_str(), link.c_str()), 0);
  Host.ExecutablePath = link;
  Loaded();
  EXPECT_EQ(Store.Path, Path);
  ASSERT_EQ(Save(Edited()), -1) << Host.Console;
  struct stat info {};
  ASSERT_EQ(::lstat(link.c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(BlockOf(ReadBytes(Path)), BytesOf(Edited()));
}

// The running image, reached as the system reaches it (an open descriptor's link), after a
// save of another run renamed a new copy over the file: the configuration is the image's, and
// a save goes into the file at the path, which is the same program.
TEST_F(SelfStoreTest, ConfigurationComesFromTheRunningImage) {
  const int image = ::open(Path.c_str(), O_RDONLY);
  ASSERT_GE(image, 0);
  Block other = Edited(0);
  PutName(other, 1, "Tokyo");
  const std::string replacement = MakeProgramFile(Dir.Path(), other, ".new");
  ASSERT_EQ(::rename(replacement.c_str(), Path.c_str()), 0);
  Host.ImagePath = "/proc/self/fd/" + std::to_string(image);

  Block record{};
  ASSERT_EQ(Load(record), -1) << Host.Console;
  ::close(image);
  EXPECT_EQ(BytesOf(record), BytesOf(SampleBlock()));
  EXPECT_EQ(Store.Path, Path);
  ASSERT_EQ(Save(Edited()), -1) << Host.Console;
  EXPECT_EQ(BlockOf(ReadBytes(Path)), BytesOf(Edited()));
  ExpectNoLeftovers();
}

// The file removed under the running program: it starts, and a save has no file to write.
TEST_F(SelfStoreTest, FileRemovedSinceTheStartIsNotSaved) {
  const int image = ::open(Path.c_str(), O_RDONLY);
  ASSERT_GE(image, 0);
  ASSERT_EQ(::unlink(Path.c_str()), 0);
  Host.ImagePath = "/proc/self/fd/" + std::to_string(image);
  Block record{};
  EXPECT_EQ(Load(record), -1) << Host.Console;
  ::close(image);
  EXPECT_EQ(BytesOf(record), BytesOf(SampleBlock()));
  EXPECT_EQ(Save(Edited()), 128);
  const std::string explanation = Explanation(Host.Console, CannotOpen);
  EXPECT_TRUE(Has(explanation, Path + ": no such file")) << Host.Console;
  EXPECT_EQ(Dir.Names(), std::vector<std::string>{});
}

TEST_F(SelfStoreTest, NoOwnPathEndsTheProgram) {
  Host.ExecutablePath = "";
  Block record = Edited();
  EXPECT_EQ(Load(record), 128);
  EXPECT_EQ(Host.Console, "\nsorry, need DOS 3.2 or higher access denied!\n");
  EXPECT_EQ(BytesOf(record), BytesOf(Edited()));
}

// The start cannot read the file: the record is not read, so the explanation is in German, the
// shipped language, in code page 437.
TEST_F(SelfStoreTest, StartThatCannotReadTheFileSaysWhy) {
  struct Case {
    const char* Name;
    FileCall Call;
    int Error;
    std::string Reason;
  };
  const Case cases[] = {
      {"missing", FileCall::Open, 0, "Datei nicht gefunden"},
      {"unreadable", FileCall::Open, EACCES, "keine Berechtigung"},
      {"read error", FileCall::PRead, EIO, std::strerror(EIO)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    FaultyFiles files;
    if (c.Error == 0) {
      Host.ExecutablePath = Dir.Path() + "/gone";
    } else {
      Host.ExecutablePath = Path;
      files.FailCall = c.Call;
      files.Error = c.Error;
    }
    Host.FileLayer = &files;
    Host.Console.clear();
    Block record = Edited();
    EXPECT_EQ(Load(record), 128);
    EXPECT_EQ(BytesOf(record), BytesOf(Edited()));
    const std::string explanation = Explanation(Host.Console, CannotOpen);
    EXPECT_TRUE(Has(explanation, "Die Programmdatei " + Host.ExecutablePath +
                                     " kann nicht gelesen werden: " + c.Reason + "."))
        << Host.Console;
    EXPECT_TRUE(Has(explanation, "Eigent\x81mer")) << Host.Console;
    EXPECT_TRUE(Has(explanation, InstallCommand)) << Host.Console;
  }
}

// A path in a message is code page 437; what the code page lacks and control characters
// (by their code or their glyph) are shown as '?'.
TEST_F(SelfStoreTest, PathInAMessageShowsNoControlCharacter) {
  Host.ExecutablePath = Dir.Path() + "/gone-\u00FC\u20AC\x1B\u263A\x7F";
  Block record = Edited();
  EXPECT_EQ(Load(record), 128);
  EXPECT_TRUE(Has(Explanation(Host.Console, CannotOpen),
                  "Die Programmdatei " + Dir.Path() + "/gone-\x81????" + " kann nicht"))
      << Host.Console;
}

// A changed byte anywhere in the file, in the integrity record too, stops the start before
// anything is read, and stops a save before anything is written.
TEST_F(SelfStoreTest, IntegrityCheckCatchesAChangedByteAnywhere) {
  const std::vector<uint8_t> good = ReadBytes(Path);
  const std::string line = "program file damaged or changed: " + Path;
  const std::size_t size = good.size();
  for (std::size_t at : {std::size_t{0}, std::size_t{1000}, FakeProgramSize - 1, FakeProgramSize,
                         FakeProgramSize + 3, size - BlockSize, size - BlockSize + 100, size - 1}) {
    SCOPED_TRACE(at);
    std::vector<uint8_t> bad = good;
    bad[at] ^= 0x01;

    WriteBytes(Path, bad);
    Host.Console.clear();
    Block record = Edited();
    EXPECT_EQ(Load(record), 128);
    // Not read: in German, the shipped language.
    EXPECT_TRUE(Has(Explanation(Host.Console, line),
                    "Die Programmdatei " + Path + " wurde nach dem Bauen ver\x84ndert"))
        << Host.Console;
    EXPECT_EQ(BytesOf(record), BytesOf(Edited()));

    WriteBytes(Path, good);
    Host.Console.clear();
    Loaded();
    WriteBytes(Path, bad);
    EXPECT_EQ(Save(Edited()), 128);
    // In the record's language.
    const std::string explanation = Explanation(Host.Console, line);
    EXPECT_TRUE(Has(explanation, "The program file " + Path + " was changed after it was built"))
        << Host.Console;
    EXPECT_TRUE(Has(explanation, "stripped")) << Host.Console;
    EXPECT_TRUE(Has(explanation, "Reinstall it, e.g. with " + InstallCommand)) << Host.Console;
    EXPECT_EQ(ReadBytes(Path), bad);
    ExpectNoLeftovers();
  }
}

TEST_F(SelfStoreTest, FileTooShortForABlockIsDamaged) {
  WriteBytes(Path, std::vector<uint8_t>(TailSize - 1, 0));
  Block record{};
  EXPECT_EQ(Load(record), 128);
  EXPECT_NE(Explanation(Host.Console, "program file damaged or changed: " + Path), "");
}

// Faults during a save: "can't open myself", exit 128, the file as it was, nothing left behind;
// the line before names the file, the reason and the remedy.
struct SaveFault {
  const char* Name;
  void (*Arrange)(SelfStoreTest& test, FaultyFiles& files, const std::string& path);
  const char* Reason;
  const char* Remedy = nullptr;  // nullptr: copy the program (cp PATH ~/.local/bin/)
};

void PrintTo(const SaveFault& fault, std::ostream* out) { *out << fault.Name; }

class SaveFaultTest : public SelfStoreTest, public ::testing::WithParamInterface<SaveFault> {};

TEST_P(SaveFaultTest, SaveFailsAndLeavesTheFileUntouched) {
  Loaded();
  FaultyFiles files;
  GetParam().Arrange(*this, files, Path);
  if (IsSkipped()) return;
  const std::vector<uint8_t> before = ReadBytes(Path);
  Host.FileLayer = &files;
  EXPECT_EQ(Save(Edited()), 128);
  const std::string explanation = Explanation(Host.Console, CannotOpen);
  const std::string remedy = GetParam().Remedy
                                 ? GetParam().Remedy
                                 : "Copy the program into a folder of your own, e.g. with cp " +
                                       Path + " ~/.local/bin/, and start that copy.";
  EXPECT_TRUE(Has(explanation, "The settings cannot be saved in " + Path + ": " +
                                   GetParam().Reason + ". " + remedy))
      << Host.Console;
  EXPECT_EQ(ReadBytes(Path), before);
  ExpectNoLeftovers();
}

const SaveFault SaveFaults[] = {
    {"AttributesCannotBeRead",
     [](SelfStoreTest&, FaultyFiles& files, const std::string&) {
       files.FailCall = FileCall::FListXattr;
       files.Error = EIO;
     },
     std::strerror(EIO)},
    {"AttributeCannotBeCopied",
     [](SelfStoreTest&, FaultyFiles& files, const std::string& path) {
       if (::setxattr(path.c_str(), "user.origin", "test", 4, 0) != 0)
         GTEST_SKIP() << "no user attributes here";
       files.FailCall = FileCall::FSetXattr;
       files.Error = EPERM;
     },
     "permission denied"},
    {"ReadOnlyFileSystem",
     [](SelfStoreTest&, FaultyFiles& files, const std::string&) {
       files.FailCall = FileCall::Open;
       files.FailOccurrence = 1;
       files.Error = EROFS;
     },
     "read-only file system"},
    {"QuotaExceeded",
     [](SelfStoreTest&, FaultyFiles& files, const std::string&) {
       files.FailCall = FileCall::PWrite;
       files.Error = EDQUOT;
     },
     "disk quota exceeded"},
    {"FileSizeLimit",
     [](SelfStoreTest&, FaultyFiles& files, const std::string&) {
       files.FailCall = FileCall::PWrite;
       files.Error = EFBIG;
     },
     "file too large"},
    {"DirectoryNotWritable",
     [](SelfStoreTest&, FaultyFiles& files, const std::string&) {
       files.FailCall = FileCall::Open;  // the second open creates the copy
       files.FailOccurrence = 1;
       files.Error = EACCES;
     },
     "permission denied"},
    {"DiskFull",
     [](SelfStoreTest&, FaultyFiles& files, const std::string&) {
       files.FailCall = FileCall::PWrite;
       files.Error = ENOSPC;
     },
     "no space left on device"},
    {"DiskFullAtTheBlock",
     [](SelfStoreTest&, FaultyFiles& files, const std::string&) {
       files.FailCall = FileCall::PWrite;
       files.FailOccurrence = 1;
       files.Error = ENOSPC;
     },
     "no space left on device"},
    {"FlushFails",
     [](SelfStoreTest&, FaultyFiles& files, const std::string&) {
       files.FailCall = FileCall::FSync;
       files.Error = EIO;
     },
     std::strerror(EIO)},
    {"OwnerCannotBeKept",
     [](SelfStoreTest&, FaultyFiles& files, const std::string& path) {
       files.AdjustStat = [path](const std::string& opened, struct stat& info) {
         if (opened == path) ++info.st_uid;
       };
       files.FailCall = FileCall::FChown;
       files.Error = EPERM;
     },
     "permission denied"},
    {"Truncated",
     [](SelfStoreTest&, FaultyFiles&, const std::string& path) {
       std::vector<uint8_t> bytes = ReadBytes(path);
       bytes.resize(bytes.size() - 100);
       WriteBytes(path, bytes);
     },
     "replaced by another file since the program started", "Start the program anew."},
    {"ReplacedByAnotherProgram",
     [](SelfStoreTest& test, FaultyFiles&, const std::string& path) {
       std::string other = MakeProgramFile(test.Dir.Path(), Edited(), "other");
       std::vector<uint8_t> bytes = ReadBytes(other);
       bytes.insert(bytes.begin(), 16, 0x90);
       std::filesystem::remove(other);
       WriteBytes(path, bytes);
     },
     "replaced by another file since the program started", "Start the program anew."},
    {"ReplacedByAnotherProgramOfTheSameSize",
     [](SelfStoreTest&, FaultyFiles&, const std::string& path) {
       std::vector<uint8_t> bytes = ReadBytes(path);
       bytes[100] ^= 0x01;
       const uint32_t crc = IntegrityOf(bytes);
       for (std::size_t i = 0; i < IntegritySize; ++i)
         bytes[bytes.size() - TailSize + i] = static_cast<uint8_t>(crc >> (8 * i));
       ASSERT_TRUE(IntegrityHolds(bytes));
       WriteBytes(path, bytes);
     },
     "replaced by another file since the program started", "Start the program anew."},
};

INSTANTIATE_TEST_SUITE_P(Faults, SaveFaultTest, ::testing::ValuesIn(SaveFaults),
                         [](const auto& test) { return std::string(test.param.Name); });

// The whole console of a failed save in German, as the record being saved says: code page 437.
TEST_F(SelfStoreTest, SaveFailureIsExplainedInTheRecordsLanguage) {
  Loaded();
  FaultyFiles files;
  files.FailCall = FileCall::Open;
  files.FailOccurrence = 1;
  files.Error = EROFS;
  Host.FileLayer = &files;
  EXPECT_EQ(Save(Edited(0)), 128);
  EXPECT_EQ(Host.Console, "\nDie Einstellungen k\x94nnen nicht in " + Path +
                              " gespeichert werden: schreibgesch\x81tztes Dateisystem. Kopieren "
                              "Sie das Programm in einen eigenen Ordner, z. B. mit cp " +
                              Path + " ~/.local/bin/, und starten Sie diese Kopie.\n" + CannotOpen +
                              "\n");
}

TEST_F(SelfStoreTest, DirectoryReallyNotWritable) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into any directory";
  Loaded();
  const std::vector<uint8_t> before = ReadBytes(Path);
  ASSERT_EQ(::chmod(Dir.Path().c_str(), 0555), 0);
  EXPECT_EQ(Save(Edited()), 128);
  ::chmod(Dir.Path().c_str(), 0755);
  EXPECT_TRUE(Has(Explanation(Host.Console, CannotOpen), Path + ": permission denied."))
      << Host.Console;
  EXPECT_EQ(ReadBytes(Path), before);
  ExpectNoLeftovers();
}

// What a command prints; empty when it fails.
std::string Output(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r")) {
    char buffer[512];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      out.append(buffer, n);
    if (::pclose(pipe) != 0) out.clear();
  }
  return out;
}

std::string AclOf(const std::string& path) {
  return Output("getfacl --omit-header --absolute-names --numeric '" + path + "'");
}

std::string UserAttribute(const std::string& path, const char* name) {
  char value[64];
  const ssize_t n = ::getxattr(path.c_str(), name, value, sizeof value);
  return n < 0 ? std::string() : std::string(value, static_cast<std::size_t>(n));
}

// An ACL that gives another user write access: the mode's group bits are its mask. The saved
// file has the same ACL (the owning group still r-x, not the mask's rwx) and its other
// attributes.
TEST_F(SelfStoreTest, AclAndUserAttributesSurviveASave) {
  ASSERT_EQ(::chmod(Path.c_str(), 0755), 0);
  if (Output("setfacl -m u:65534:rwx '" + Path + "' && echo done") != "done\n")
    GTEST_SKIP() << "no setfacl, or no ACLs here";
  if (::setxattr(Path.c_str(), "user.origin", "test", 4, 0) != 0)
    GTEST_SKIP() << "no user attributes here";
  const std::string acl = AclOf(Path);
  ASSERT_NE(acl.find("group::r-x"), std::string::npos) << acl;
  ASSERT_NE(acl.find("user:65534:rwx"), std::string::npos) << acl;
  Loaded();
  ASSERT_EQ(Save(Edited()), -1) << Host.Console;
  EXPECT_EQ(BlockOf(ReadBytes(Path)), BytesOf(Edited()));
  EXPECT_EQ(AclOf(Path), acl);
  EXPECT_EQ(StatOf(Path).st_mode & 07777, 0775u);  // the mask, as before
  EXPECT_EQ(UserAttribute(Path, "user.origin"), "test");
  ExpectNoLeftovers();
}

// A directory's default ACL would give the new copy entries that the old file never had.
TEST_F(SelfStoreTest, CopyGetsNoAclThatTheOldFileLacked) {
  ASSERT_EQ(::chmod(Path.c_str(), 0750), 0);
  if (Output("setfacl -d -m u:65534:rwx '" + Dir.Path() + "' && echo done") != "done\n")
    GTEST_SKIP() << "no setfacl, or no ACLs here";
  const std::string acl = AclOf(Path);
  ASSERT_EQ(acl.find("user:65534"), std::string::npos) << acl;
  Loaded();
  ASSERT_EQ(Save(Edited()), -1) << Host.Console;
  EXPECT_EQ(AclOf(Path), acl);
  EXPECT_EQ(StatOf(Path).st_mode & 07777, 0750u);
  ExpectNoLeftovers();
}

// A file system that keeps no extended attributes: the file has none, and is saved.
TEST_F(SelfStoreTest, FileSystemWithoutAttributesIsSaved) {
  for (FileCall call : {FileCall::FListXattr, FileCall::FGetXattr}) {
    SCOPED_TRACE(static_cast<int>(call));
    Loaded();
    FaultyFiles files;
    files.FailCall = call;
    files.Error = ENOTSUP;
    Host.FileLayer = &files;
    ASSERT_EQ(Save(Edited(call == FileCall::FListXattr ? 0 : 1)), -1) << Host.Console;
    Host.FileLayer = nullptr;
    EXPECT_TRUE(files.Failed);
    EXPECT_EQ(BlockOf(ReadBytes(Path)), BytesOf(Edited(call == FileCall::FListXattr ? 0 : 1)));
    ExpectNoLeftovers();
  }
}

// The temporary name is short: any name the file system allows can be saved.
TEST(LongProgramName, IsSaved) {
  for (std::size_t length : {std::size_t{248}, std::size_t{255}}) {
    SCOPED_TRACE(length);
    TempDir dir;
    const std::string name(length, 'q');
    FakeHost host;
    host.ExecutablePath = MakeProgramFile(dir.Path(), SampleBlock(), name);
    SelfStore store(host);
    Block record{};
    Block edited = Edited();
    try {
      LoadConfig(store, Bytes(record));
      SaveConfig(store, Bytes(edited));
    } catch (const ProgramExit& exit) {
      ADD_FAILURE() << exit.Code << host.Console;
    }
    EXPECT_EQ(BlockOf(ReadBytes(host.ExecutablePath)), BytesOf(edited));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{name});
  }
}

// Each call of a save fails in turn: the save either ends with exit 128 or is complete.
TEST_F(SelfStoreTest, AFailureAtAnyStepLeavesOldOrNewFile) {
  const long calls = CallsOfASave(Dir.Path());
  ASSERT_GT(calls, 10);
  const std::vector<uint8_t> old = ReadBytes(Path);
  for (long n = 0; n < calls; ++n) {
    SCOPED_TRACE(n);
    WriteBytes(Path, old);
    Loaded();
    FaultyFiles files;
    files.FailAt = n;
    Host.FileLayer = &files;
    Host.Console.clear();
    int code = Save(Edited());
    Host.FileLayer = nullptr;
    EXPECT_TRUE(files.Failed);
    if (code == -1) {
      EXPECT_EQ(BlockOf(ReadBytes(Path)), BytesOf(Edited()));
    } else {
      EXPECT_EQ(code, 128);
      EXPECT_TRUE(Has(Explanation(Host.Console, CannotOpen), Path)) << Host.Console;
      EXPECT_EQ(ReadBytes(Path), old);
    }
    ExpectOldOrNew(Path, old, Edited());
    ExpectNoLeftovers();
  }
}

// A FIFO put at the program's path: the save does not wait for a writer, it ends at once with
// its message, and the FIFO stays as it was.
TEST_F(SelfStoreTest, FifoAtThePathEndsTheSaveAtOnce) {
  Loaded();
  ASSERT_EQ(::unlink(Path.c_str()), 0);
  ASSERT_EQ(::mkfifo(Path.c_str(), 0755), 0);
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = Spawn([&] {
    ::close(report[0]);
    const int code = Save(Edited());
    const std::string explanation = Explanation(Host.Console, CannotOpen);
    if (::write(report[1], explanation.data(), explanation.size()) < 0) ::_exit(99);
    ::_exit(code);
  });
  ::close(report[1]);
  int status = 0;
  bool ended = false;
  for (int i = 0; i < 300 && !ended; ++i) {  // 3 s
    ended = ::waitpid(child, &status, WNOHANG) == child;
    if (!ended) ::usleep(10000);
  }
  if (!ended) {
    ::kill(child, SIGKILL);
    WaitFor(child);
  }
  std::string explanation(4096, '\0');
  const ssize_t n = ::read(report[0], explanation.data(), explanation.size());
  ::close(report[0]);
  explanation.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  ASSERT_TRUE(ended) << "the save waits at the FIFO";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128) << status;
  EXPECT_TRUE(Has(explanation, Path + ": not a regular file.")) << explanation;
  EXPECT_TRUE(S_ISFIFO(StatOf(Path).st_mode));
  ExpectNoLeftovers();
}

// A save killed just before each of its file calls.
TEST_F(SelfStoreTest, KilledAtAnyStepOfASaveLeavesOldOrNewFile) {
  const long calls = CallsOfASave(Dir.Path());
  const std::vector<uint8_t> old = ReadBytes(Path);
  for (long n = 0; n <= calls; ++n) {
    SCOPED_TRACE(n);
    WriteBytes(Path, old);
    pid_t child = Spawn([&] {
      FaultyFiles files;
      files.FailAt = n;
      files.RaiseFirst = SIGKILL;
      SaveEditedThrough(Path, files);
    });
    int status = WaitFor(child);
    if (n < calls) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      EXPECT_EQ(BlockOf(ReadBytes(Path)), BytesOf(Edited()));
    }
    ExpectOldOrNew(Path, old, Edited());
    // A killed save may leave its copy behind, never in place of the program file.
    for (const std::string& name : Dir.Names()) {
      if (name != "quorvale") {
        EXPECT_TRUE(name.size() == 7 && name[0] == '.') << name;
      }
    }
  }
}

// Real kills at arbitrary moments of a process that saves two records in turn.
TEST_F(SelfStoreTest, KilledAtRandomMomentsLeavesACompleteFile) {
  const std::vector<uint8_t> old = ReadBytes(Path);
  for (int round = 0; round < 25; ++round) {
    SCOPED_TRACE(round);
    pid_t child = Spawn([&] {
      FakeHost host;
      host.ExecutablePath = Path;
      SelfStore store(host);
      Block record{};
      LoadConfig(store, Bytes(record));
      for (uint8_t i = 0;; ++i) {
        Block next = Edited(i % 2 ? 1 : 0);
        SaveConfig(store, Bytes(next));
      }
    });
    ::usleep(static_cast<useconds_t>(200 + 300 * round));
    ::kill(child, SIGKILL);
    WaitFor(child);
    const std::vector<uint8_t> now = ReadBytes(Path);
    ASSERT_EQ(now.size(), old.size());
    EXPECT_TRUE(IntegrityHolds(now));
    EXPECT_TRUE(now == old || BlockOf(now) == BytesOf(Edited(0)) ||
                BlockOf(now) == BytesOf(Edited(1)));
  }
}

// Two running copies of the same file save at the same time, while a third reads it.
TEST_F(SelfStoreTest, TwoCopiesSavingAtOnceLeaveOneCompleteRecord) {
  const Block first = Edited(0);
  Block second = Edited(1);
  PutName(second, 1, "Tokyo");
  auto saver = [&](const Block& mine) {
    return Spawn([&] {
      FakeHost host;
      host.ExecutablePath = Path;
      SelfStore store(host);
      Block record{};
      LoadConfig(store, Bytes(record));
      Block copy = mine;
      for (int i = 0; i < 40; ++i) SaveConfig(store, Bytes(copy));
    });
  };
  const std::vector<uint8_t> old = ReadBytes(Path);
  pid_t a = saver(first);
  pid_t b = saver(second);
  for (int i = 0; i < 40; ++i) {
    const std::vector<uint8_t> now = ReadBytes(Path);
    ASSERT_EQ(now.size(), old.size());
    ASSERT_TRUE(IntegrityHolds(now));
    ASSERT_TRUE(now == old || BlockOf(now) == BytesOf(first) || BlockOf(now) == BytesOf(second));
  }
  int statusA = WaitFor(a);
  int statusB = WaitFor(b);
  EXPECT_TRUE(WIFEXITED(statusA) && WEXITSTATUS(statusA) == 0) << statusA;
  EXPECT_TRUE(WIFEXITED(statusB) && WEXITSTATUS(statusB) == 0) << statusB;
  const std::vector<uint8_t> now = ReadBytes(Path);
  EXPECT_TRUE(IntegrityHolds(now));
  EXPECT_TRUE(BlockOf(now) == BytesOf(first) || BlockOf(now) == BytesOf(second));
  ExpectNoLeftovers();
}

// Starts program with the arguments, its standard streams on /dev/null; returns its wait status.
int RunToEnd(const std::string& program, const std::vector<std::string>& args) {
  pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  return WaitFor(pid);
}

// The built program, started again and again from a file that two other runs keep saving
// (renaming new copies over it): every start reads its configuration and shows the usage text.
TEST(RunningProgram, EveryStartSucceedsWhileOtherRunsSave) {
  const char* build = std::getenv("QUORVALE_BUILD_DIR");
  const std::string built = build ? std::string(build) + "/quorvale" : "";
  if (built.empty() || ::access(built.c_str(), X_OK) != 0) GTEST_SKIP() << "quorvale not built";
  TempDir dir;
  const std::string program = dir.Path() + "/quorvale";
  std::filesystem::copy_file(built, program);

  // The savers count their saves where the test can see them.
  void* shared =
      ::mmap(nullptr, sizeof(long) * 2, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  auto* saves = static_cast<volatile long*>(shared);
  auto saver = [&](int which) {
    return Spawn([&, which] {
      FakeHost host;
      host.ExecutablePath = program;
      SelfStore store(host);
      Block record{};
      LoadConfig(store, Bytes(record));
      for (int i = 0;; ++i) {
        record.back() = static_cast<uint8_t>(i % 2);
        SaveConfig(store, Bytes(record));
        saves[which] = saves[which] + 1;
      }
    });
  };
  const pid_t savers[] = {saver(0), saver(1)};
  for (int i = 0; i < 2000 && (saves[0] == 0 || saves[1] == 0); ++i) ::usleep(1000);
  const long before = saves[0] + saves[1];

  // At least Starts starts, and on until they have met MinSaves saves (a busy machine saves
  // slowly), for a minute at most.
  std::vector<int> failed;  // wait statuses of the starts that did not show the usage text
  constexpr int Starts = 100;
  constexpr long MinSaves = 20;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  int starts = 0;
  long during = 0;
  while (starts < Starts || (during < MinSaves && std::chrono::steady_clock::now() < giveUp)) {
    const int status = RunToEnd(program, {"/H"});
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 255) failed.push_back(status);
    ++starts;
    during = saves[0] + saves[1] - before;
  }

  for (pid_t pid : savers) {
    ::kill(pid, SIGTERM);
    const int status = WaitFor(pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;  // no save failed
  }
  ::munmap(shared, sizeof(long) * 2);
  EXPECT_EQ(failed.size(), 0u) << "of " << starts << " starts, the first status "
                               << (failed.empty() ? 0 : failed[0]);
  EXPECT_GE(during, MinSaves) << "too few saves to meet the starts";
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"quorvale"});
  EXPECT_TRUE(IntegrityHolds(ReadBytes(program)));
}

}  // namespace
}  // namespace quorvale
