#include "store/SelfStore.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/Files.h"
#include "pc/Cp437.h"
#include "store/Integrity.h"

namespace quorvale {

namespace {

constexpr std::size_t TailSize = IntegritySize + BlockSize;
uint32_t ReadLittle32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void WriteLittle32(uint8_t* p, uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

enum class Outcome { Done, CannotOpen, Damaged };

// Why the program file could not be used: the system's error, or what was found at the path.
enum class Cause { System, NotRegularFile, Replaced };

struct Failure {
  Outcome What = Outcome::Done;
  Cause Why = Cause::System;
  int Error = 0;  // errno of the failing call, for Cause::System
};

Failure SystemFailure() { return {Outcome::CannotOpen, Cause::System, errno}; }

// What one pass over the program file found.
struct FileImage {
  uint64_t Size = 0;
  Crc32 ProgramCrc;  // the CRC after the program part, to be continued over a block
  std::array<uint8_t, TailSize> Tail{};
};

// Reads the program file and checks its integrity record. Every chunk of the program part is
// also handed to copy, so that a save checks exactly the bytes it copies.
template <typename CopyChunk>
Outcome ReadChecked(InputFile& file, FileImage& image, CopyChunk&& copy) {
  const std::optional<FileFacts> facts = file.Examine();
  if (!facts) return Outcome::CannotOpen;
  image.Size = facts->Size;
  if (image.Size < TailSize) return Outcome::Damaged;
  const uint64_t programSize = image.Size - TailSize;

  const bool read =
      file.ReadChunks(0, programSize, [&](std::span<const uint8_t> chunk, uint64_t at) {
        image.ProgramCrc.Add(chunk);
        return copy(chunk, at);
      });
  if (!read || !file.ReadExactly(image.Tail, programSize)) return Outcome::CannotOpen;

  Crc32 crc = image.ProgramCrc;
  crc.Add({image.Tail.data() + IntegritySize, BlockSize});
  if (crc.Value() != ReadLittle32(image.Tail.data())) return Outcome::Damaged;
  return Outcome::Done;
}

// A path shown on the console: code page 437, characters it lacks as '?', and so are control
// characters and the glyphs of the control bytes.
std::string ConsoleText(std::string_view utf8) {
  std::string out = Cp437FromUtf8(utf8, '?');
  const auto control = [](unsigned char b) { return b < 0x20 || b == 0x7F; };
  std::ranges::replace_if(out, control, '?');
  return out;
}

// The messages the user reads before the program's own line: which file, why, what to do.
// German when the record says so (Language 0) or was not read.
bool German(uint8_t language) { return language == 0; }

constexpr const char* InstallCommand = "cmake --install build --prefix ~/.local";

struct ReasonText {
  int Error;
  std::string_view German, English;
};

constexpr ReasonText Reasons[] = {
    {EACCES, "keine Berechtigung", "permission denied"},
    {EPERM, "keine Berechtigung", "permission denied"},
    {EROFS, "schreibgeschütztes Dateisystem", "read-only file system"},
    {ENOSPC, "kein Platz mehr auf dem Datenträger", "no space left on device"},
    {EDQUOT, "Speicherkontingent überschritten", "disk quota exceeded"},
    {EFBIG, "Datei zu groß", "file too large"},
    {ETXTBSY, "Datei in Benutzung", "file busy"},
    {ENOENT, "Datei nicht gefunden", "no such file"},
    {EISDIR, "ist ein Verzeichnis", "is a directory"},
};

std::string Reason(const Failure& failure, bool german) {
  if (failure.Why == Cause::Replaced)
    return german ? "seit dem Start durch eine andere Datei ersetzt"
                  : "replaced by another file since the program started";
  if (failure.Why == Cause::NotRegularFile)
    return german ? "keine gewöhnliche Datei" : "not a regular file";
  for (const ReasonText& reason : Reasons)
    if (reason.Error == failure.Error) return std::string(german ? reason.German : reason.English);
  if (failure.Error == 0) return german ? "unbekannter Fehler" : "unknown error";
  return std::strerror(failure.Error);  // the system's own text, in its language
}

// A save that could not be written.
std::string SaveExplanation(const SelfStore& store, const Failure& failure, bool german) {
  const std::string reason = Reason(failure, german);
  const std::string& path = store.Path;
  if (failure.Why == Cause::Replaced)
    return german ? "Die Einstellungen können nicht in " + path + " gespeichert werden: " + reason +
                        ". Starten Sie das Programm neu."
                  : "The settings cannot be saved in " + path + ": " + reason +
                        ". Start the program anew.";
  // A copy works for every user and every kind of install: no build folder is needed.
  return german ? "Die Einstellungen können nicht in " + path + " gespeichert werden: " + reason +
                      ". Kopieren Sie das Programm in einen eigenen Ordner, z. B. mit cp " + path +
                      " ~/.local/bin/, und starten Sie diese Kopie."
                : "The settings cannot be saved in " + path + ": " + reason +
                      ". Copy the program into a folder of your own, e.g. with cp " + path +
                      " ~/.local/bin/, and start that copy.";
}

// A start that could not read the program file.
std::string LoadExplanation(const SelfStore& store, const Failure& failure, bool german) {
  const std::string reason = Reason(failure, german);
  const std::string& path = store.Path;
  return german ? "Die Programmdatei " + path + " kann nicht gelesen werden: " + reason +
                      ". Machen Sie sie lesbar (chmod a+r, als ihr Eigentümer) oder " +
                      "installieren Sie eine eigene Kopie, z. B. mit " + InstallCommand +
                      ", und starten Sie diese Kopie."
                : "Cannot read the program file " + path + ": " + reason +
                      ". Make it readable (chmod a+r, as its owner) or install a copy of your " +
                      "own, e.g. with " + InstallCommand + ", and start that copy.";
}

std::string DamagedExplanation(const SelfStore& store, bool german) {
  const std::string& path = store.Path;
  return german ? "Die Programmdatei " + path + " wurde nach dem Bauen verändert (zum Beispiel " +
                      "mit strip) und hat ihre Einstellungen verloren. Installieren Sie sie " +
                      "neu, z. B. mit " + InstallCommand + "."
                : "The program file " + path + " was changed after it was built (for example " +
                      "stripped) and has lost its settings. Reinstall it, e.g. with " +
                      InstallCommand + ".";
}

// The explanation on a line of its own, then the program's own message; exit code 128.
[[noreturn]] void ExplainedError(SelfStore& store, std::string_view explanation,
                                 std::string_view line) {
  store.Host.ConsoleWrite("\n" + ConsoleText(explanation) + "\n" + std::string(line) + "\n");
  store.Host.Exit(128);
  std::abort();  // Exit does not return
}

[[noreturn]] void DamagedError(SelfStore& store, bool german) {
  ExplainedError(store, DamagedExplanation(store, german),
                 "program file damaged or changed: " + ConsoleText(store.Path));
}

// The save proper: a new copy of the program file with the new block and integrity record,
// renamed over it, when the file there is still the program that was loaded.
Failure WriteNewCopy(SelfStore& store, std::span<const uint8_t, BlockSize> block) {
  FileSystem& files = store.Host.Files();
  InputFile original(files, store.Path);
  if (!original.IsOpen()) return SystemFailure();
  // Still the file that was loaded? A file of another size has no block at ConfigPos.
  const std::optional<FileFacts> facts = original.Examine();
  if (!facts && original.NotRegular()) return {Outcome::CannotOpen, Cause::NotRegularFile};
  if (!facts) return SystemFailure();
  if (facts->Size != store.ConfigPos + BlockSize) return {Outcome::CannotOpen, Cause::Replaced};
  // An ACL, capabilities, a user's own attributes: the new copy must have them too.
  std::optional<std::vector<ExtendedAttribute>> extended = original.ExtendedAttributes();
  if (!extended) return SystemFailure();

  // What the writer found when it gave up; otherwise a step of the replacement failed.
  std::optional<Failure> found;
  const bool replaced = ReplaceFile(
      files, store.Path, CopyAttributes::Of(*facts, std::move(*extended)), [&](NewCopy& copy) {
        FileImage image;
        const Outcome read = ReadChecked(
            original, image,
            [&](std::span<const uint8_t> chunk, uint64_t at) { return copy.Write(chunk, at); });
        if (read == Outcome::Damaged) found = Failure{Outcome::Damaged};
        if (read != Outcome::Done) {
          if (!found) found = SystemFailure();
          return false;
        }
        // Another program put in its place (of the same size, its record intact) is not ours to
        // write into; another running copy's save leaves the program part as it was.
        if (image.Size != facts->Size || image.ProgramCrc.Value() != store.ProgramCrc) {
          found = Failure{Outcome::CannotOpen, Cause::Replaced};
          return false;
        }
        original.Close();

        std::array<uint8_t, TailSize> tail{};
        std::memcpy(tail.data() + IntegritySize, block.data(), BlockSize);
        image.ProgramCrc.Add(block);
        WriteLittle32(tail.data(), image.ProgramCrc.Value());
        if (!copy.Write(tail, store.ConfigPos - IntegritySize)) {
          found = SystemFailure();
          return false;
        }
        return true;
      });
  if (replaced) return {};
  return found ? *found : SystemFailure();
}

}  // namespace

[[gnu::cold]] void LoadConfig(SelfStore& store, std::span<uint8_t, BlockSize> block) {
  std::string own = store.Host.OwnPath();
  if (own.empty()) StoreError(store, "sorry, need DOS 3.2 or higher");
  FileSystem& files = store.Host.Files();
  // Resolved once: a symbolic link is followed here, so a save replaces the real file. A file
  // that is gone leaves the path as it is, for the save to find or not.
  store.Path = files.RealPath(own);
  if (store.Path.empty()) store.Path = own;

  // The configuration is the running image's: another run may just have renamed a new copy
  // over the file. The save checks that the file there is still this program.
  FileImage image;
  Failure failure;
  {
    InputFile file(files, store.Host.OwnImagePath());
    if (!file.IsOpen()) {
      failure = SystemFailure();
    } else {
      failure.What = ReadChecked(file, image, [](auto, auto) { return true; });
      failure.Error = errno;
    }
  }
  // The record is not read: the messages are in the shipped language.
  if (failure.What == Outcome::Damaged) DamagedError(store, true);
  if (failure.What != Outcome::Done)
    ExplainedError(store, LoadExplanation(store, failure, true),
                   "can't open myself access denied!");

  store.ConfigPos = image.Size - BlockSize;
  store.ProgramCrc = image.ProgramCrc.Value();
  std::memcpy(block.data(), image.Tail.data() + IntegritySize, BlockSize);
}

void SaveConfig(SelfStore& store, std::span<const uint8_t, BlockSize> block) {
  std::array<uint8_t, BlockSize> copy{};
  std::memcpy(copy.data(), block.data(), BlockSize);
  const Failure failure = WriteNewCopy(store, copy);
  const bool german = German(copy[LanguageOffset]);
  switch (failure.What) {
    case Outcome::Done: return;
    case Outcome::Damaged: DamagedError(store, german);
    case Outcome::CannotOpen: break;
  }
  ExplainedError(store, SaveExplanation(store, failure, german),
                 "can't open myself access denied!");
}

void StoreError(SelfStore& store, std::string_view message) {
  std::string line = "\n";
  line += message;
  line += " access denied!\n";
  store.Host.ConsoleWrite(line);
  store.Host.Exit(128);
  std::abort();  // Exit does not return
}

}  // namespace quorvale
