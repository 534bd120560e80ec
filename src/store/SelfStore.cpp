#include "store/SelfStore.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/Cp437.h"
#include "platform/Files.h"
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

// A path shown on the console: code page 437, characters it lacks as '?'.
std::string ConsoleText(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    int b = Cp437FromUnicode(DecodeUtf8(utf8, i));
    out += (b < 0x20 || b == 0x7F) ? '?' : static_cast<char>(b);
  }
  return out;
}

[[noreturn]] void DamagedError(SelfStore& store) {
  store.Host.ConsoleWrite("\nprogram file damaged or changed: " + ConsoleText(store.Path) + "\n");
  store.Host.Exit(128);
  std::abort();  // Exit does not return
}

// The save proper: a new copy of the program file with the new block and integrity record,
// renamed over it, when the file there is still the program that was loaded.
Outcome WriteNewCopy(SelfStore& store, std::span<const uint8_t, BlockSize> block) {
  FileSystem& files = store.Host.Files();
  InputFile original(files, store.Path);
  if (!original.IsOpen()) return Outcome::CannotOpen;
  // Still the file that was loaded? A file of another size has no block at ConfigPos.
  const std::optional<FileFacts> facts = original.Examine();
  if (!facts || facts->Size != store.ConfigPos + BlockSize) return Outcome::CannotOpen;

  Outcome outcome = Outcome::CannotOpen;
  const bool replaced =
      ReplaceFile(files, store.Path, CopyAttributes::Of(*facts), [&](NewCopy& copy) {
        FileImage image;
        outcome = ReadChecked(original, image, [&](std::span<const uint8_t> chunk, uint64_t at) {
          return copy.Write(chunk, at);
        });
        if (outcome != Outcome::Done) return false;
        // Another program put in its place (of the same size, its record intact) is not ours to
        // write into; another running copy's save leaves the program part as it was.
        outcome = Outcome::CannotOpen;
        if (image.Size != facts->Size || image.ProgramCrc.Value() != store.ProgramCrc) return false;
        original.Close();

        std::array<uint8_t, TailSize> tail{};
        std::memcpy(tail.data() + IntegritySize, block.data(), BlockSize);
        image.ProgramCrc.Add(block);
        WriteLittle32(tail.data(), image.ProgramCrc.Value());
        if (!copy.Write(tail, store.ConfigPos - IntegritySize)) return false;
        outcome = Outcome::Done;
        return true;
      });
  if (replaced) return Outcome::Done;
  return outcome == Outcome::Damaged ? Outcome::Damaged : Outcome::CannotOpen;
}

}  // namespace

void LoadConfig(SelfStore& store, std::span<uint8_t, BlockSize> block) {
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
  Outcome read = Outcome::CannotOpen;
  {
    InputFile file(files, store.Host.OwnImagePath());
    if (file.IsOpen()) read = ReadChecked(file, image, [](auto, auto) { return true; });
  }
  if (read == Outcome::Damaged) DamagedError(store);
  if (read != Outcome::Done) StoreError(store, "can't open myself");

  store.ConfigPos = image.Size - BlockSize;
  store.ProgramCrc = image.ProgramCrc.Value();
  std::memcpy(block.data(), image.Tail.data() + IntegritySize, BlockSize);
}

void SaveConfig(SelfStore& store, std::span<const uint8_t, BlockSize> block) {
  std::array<uint8_t, BlockSize> copy{};
  std::memcpy(copy.data(), block.data(), BlockSize);
  switch (WriteNewCopy(store, copy)) {
    case Outcome::Done: return;
    case Outcome::Damaged: DamagedError(store);
    case Outcome::CannotOpen: break;
  }
  StoreError(store, "can't open myself");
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
