// Blocks and checks for the tests of saving: sample and edited blocks, the file an interrupted
// save must leave, the file calls of a save, and a save run in a child process.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/Host.h"
#include "store/SelfStore.h"

namespace quorvale {

// A block as the store sees it: bytes it keeps without reading them.
using Block = std::array<uint8_t, BlockSize>;

inline std::span<uint8_t, BlockSize> Bytes(Block& record) { return record; }
inline std::vector<uint8_t> BytesOf(const Block& record) { return {record.begin(), record.end()}; }
inline std::vector<uint8_t> BlockOf(const std::vector<uint8_t>& file) {
  return {file.end() - BlockSize, file.end()};
}

// The block the test's program files start with: no two neighbouring bytes alike.
Block SampleBlock();
// A length byte and the text at the start of the 21-byte field number field (from 1).
void PutName(Block& block, int field, std::string_view name);
// A block that differs from the sample in several places, in a language (0 German, 1 English).
Block Edited(uint8_t language = 1);

// The file after an interrupted save: the old one or the new one, complete.
void ExpectOldOrNew(const std::string& path, const std::vector<uint8_t>& old, const Block& saved);

class FaultyFiles;

// Loads the program file at path as a start does and saves Edited() into it through files (which
// may fail a call or raise a signal on the way).
void SaveEditedThrough(const std::string& path, FaultyFiles& files);

// The number of file calls a successful save makes (of a program file made in dir).
long CallsOfASave(const std::string& dir);

// Runs body in a child process, its exit code the program's; returns the child's pid.
template <typename Body>
pid_t Spawn(Body body) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int code = 0;
    try {
      body();
    } catch (const ProgramExit& exit) {
      code = exit.Code;
    } catch (...) {
      code = 99;
    }
    ::_exit(code);
  }
  return pid;
}

// The child's wait status.
int WaitFor(pid_t pid);

// Whether a wait status is the end that the program's handler gives the signal.
bool EndedBy(int status, int sig);

}  // namespace quorvale
