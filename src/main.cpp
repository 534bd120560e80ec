#include <memory>

#include "app/StartUp.h"
#include "platform/TerminalHost.h"

int main(int argc, char** argv) {
  quorvale::TerminalHost host(argc, argv);
  auto app = std::make_unique<quorvale::App>(host, host.Pc);
  int code = quorvale::RunProgram(*app);
  host.Finish();
  return code;
}
