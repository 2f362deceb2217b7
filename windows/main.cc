// Brisken.exe: the automation server IO. COM starts it with -Embedding; an installer registers it
// with /RegServer (for the user) or /RegServer /Machine (for every user) and removes it with
// /UnregServer. /Tray starts the agent with its tray icon (at login), serving IO as well.
#include "platform/win32/windows_api.h"  // first: see there

#include <cstdio>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "windows/com_server.h"
#include "windows/registration.h"

namespace {

bool IsSwitch(const std::string& arg, const char* name) {
  return (arg.size() > 1 && (arg[0] == '/' || arg[0] == '-')) &&
         ::lstrcmpiA(arg.c_str() + 1, name) == 0;
}

std::string ProgramPath() {
  char path[MAX_PATH * 4];
  const DWORD n = ::GetModuleFileNameA(nullptr, path, sizeof path);
  return std::string(path, n);
}

}  // namespace

int main(int argc, char** argv) {
  using brisken::windows::RegistrationScope;
  const std::vector<std::string> args(argv + 1, argv + argc);
  bool reg = false, unreg = false, embedding = false, tray = false;
  RegistrationScope scope = RegistrationScope::kUser;
  for (const std::string& arg : args) {
    if (IsSwitch(arg, "RegServer")) {
      reg = true;
    } else if (IsSwitch(arg, "UnregServer")) {
      unreg = true;
    } else if (IsSwitch(arg, "Machine")) {
      scope = RegistrationScope::kMachine;
    } else if (IsSwitch(arg, "Embedding") || IsSwitch(arg, "Automation")) {
      embedding = true;
    } else if (IsSwitch(arg, "Tray")) {
      tray = true;
    } else {
      std::fprintf(stderr, "Brisken.exe: unknown argument '%s'\n", arg.c_str());
      return 2;
    }
  }
  std::string error;
  if (reg || unreg) {
    const bool ok = reg ? brisken::windows::RegisterServer(ProgramPath(), scope, &error)
                        : brisken::windows::UnregisterServer(scope, &error);
    if (!ok) std::fprintf(stderr, "Brisken.exe: %s\n", error.c_str());
    return ok ? 0 : 1;
  }
  if (!embedding && !tray) {
    std::fprintf(stderr,
                 "usage: Brisken.exe /RegServer [/Machine] | /UnregServer [/Machine] | /Tray\n"
                 "Brisken.exe is started by the programs that create \"Brisken.IO\".\n");
    return 2;
  }
  return brisken::windows::ComServer::Get().Run(tray);
}
