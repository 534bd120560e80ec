#include <cstdio>
#include <cstdlib>
#include <exception>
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

// What an uncaught exception prints before the abort: its message, without its type's name. The C++
// runtime's own handler names the type, and demangling it links a demangler (50 KB of the
// program file, resident at every start) for a line that only a fault would print.
void __gnu_cxx::__verbose_terminate_handler() {
  try {
    if (std::exception_ptr current = std::current_exception()) std::rethrow_exception(current);
    std::fputs("quorvale: terminate called without an active exception\n", stderr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "quorvale: terminate called after an uncaught exception\n  what():  %s\n",
                 e.what());
  } catch (...) {
    std::fputs("quorvale: terminate called after an uncaught exception\n", stderr);
  }
  std::abort();
}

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
