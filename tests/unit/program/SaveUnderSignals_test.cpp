// A save under the program's own signal handlers, as the running program has them.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "FaultyFiles.h"
#include "ProgramImage.h"
#include "SaveCases.h"
#include "TempFiles.h"
#include "terminal/Tty.h"

namespace quorvale {
namespace {

// A signal sent to end the program, at each file call of a save (the call then carried out, or
// failing): the program's own handlers end the run, and only the program file is left, the old
// one or the new one, complete. (The crash signals are not held: a real fault while one is
// blocked would kill the program without giving the terminal back.)
TEST(SaveUnderSignals, EndingSignalAtAnyStepOfASaveLeavesOnlyTheFile) {
  TempDir dir;
  const std::string path = MakeProgramFile(dir.Path(), SampleBlock());
  const long calls = CallsOfASave(dir.Path());
  const std::vector<uint8_t> old = ReadBytes(path);
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
                  SIGXCPU, SIGPWR, SIGSYS, SIGTRAP, SIGIO, SIGPIPE, SIGRTMIN, SIGRTMAX,
#ifdef SIGSTKFLT
                  SIGSTKFLT
#endif
       }) {
    for (bool callFails : {false, true}) {
      for (long n = 0; n < calls; ++n) {
        SCOPED_TRACE(testing::Message()
                     << strsignal(sig) << (callFails ? ", call fails" : "") << ", call " << n);
        WriteBytes(path, old);
        pid_t child = Spawn([&] {
          const rlimit noCore{0, 0};  // the crash signals and others dump core
          ::setrlimit(RLIMIT_CORE, &noCore);
          Tty handlers;
          FaultyFiles files;
          files.FailAt = n;
          files.RaiseFirst = sig;
          files.ThenCarryOut = !callFails;
          SaveEditedThrough(path, files);
        });
        EXPECT_TRUE(EndedBy(WaitFor(child), sig));
        ExpectOldOrNew(path, old, Edited());
        // Only the program file is left: no temporary file.
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"quorvale"});
        for (const std::string& name : dir.Names())  // so that each case counts on its own
          if (name != "quorvale") std::filesystem::remove(dir.Path() + "/" + name);
      }
    }
  }
}

}  // namespace
}  // namespace quorvale
