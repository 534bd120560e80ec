// Any command line: the start-up either accepts it or ends with 254 or 255 (0 only for --help
// and --version), never anything else.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FakeHost.h"
#include "app/StartUp.h"
#include "core/App.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace quorvale;
  FakeHost host;
  // Parameters are separated by 00h bytes; the first byte chooses the language.
  std::string all(reinterpret_cast<const char*>(data), size);
  std::size_t start = 0;
  while (start <= all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    host.Args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  auto app = std::make_unique<App>(host, host.Pc);
  app->Config.Language = size > 0 ? data[0] % 3 : 0;
  try {
    StartUp(*app);
  } catch (const ProgramExit& e) {
    const bool longOption =
        all.find("--help") != std::string::npos || all.find("--version") != std::string::npos;
    if (e.Code != 254 && e.Code != 255 && !(e.Code == 0 && longOption)) __builtin_trap();
    return 0;
  }
  if (!host.Console.empty()) __builtin_trap();
  return 0;
}
