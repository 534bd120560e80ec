#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "app/StartUp.h"
#include "terminal/TerminalHost.h"

namespace {

constexpr const char* OutOfMemoryLine = "quorvale: out of memory\n";

// Too little memory to start (a tight address-space limit): one line and exit code 1, even
// where the exception itself could not be made. Nothing is on the terminal yet.
[[noreturn]] void OutOfMemoryAtStart() {
  std::fputs(OutOfMemoryLine, stderr);
  std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::set_new_handler(OutOfMemoryAtStart);
    quorvale::TerminalHost host(argc, argv);
    auto app = std::make_unique<quorvale::App>(host, host.Pc);
    std::set_new_handler(nullptr);  // the run says it in its own way, the terminal given back
    int code = quorvale::RunProgram(*app);
    host.Finish();
    return code;
  } catch (const std::bad_alloc&) {
    // After the run: the host gave the terminal back while the stack unwound.
    std::fputs(OutOfMemoryLine, stderr);
    return 1;
  }
}
