/*
 * Tests whether an AsyncCtl can be created and, if its class is not registered, registers a
 * library found near the program and tests again. The creation error decides the path: one
 * particular text leads to registration, other failures go straight to the message on err. A false
 * result comes with that message and the manual command.
 */
#include "core/transfer/poster_setup.h"

#include <ostream>
#include <string>
#include <vector>

#include "core/transfer/async_ctl_factory.h"
#include "platform/fs.h"
#include "platform/library.h"

namespace brisken::transfer {
namespace {

constexpr char kClassNotRegistered[] = "Class not registered";

bool CanCreate(std::string* message) {
  AsyncCtlRef ctl(DefaultAsyncCtlFactory()->Create(message));
  return ctl.get() != nullptr;
}

// Registers the first library found beside the program; "" when none could be registered.
std::string RegisterBesideProgram() {
  const std::string folder = platform::ProgramFolder();
  if (folder.empty()) return "";
  const std::string file = platform::SharedLibraryFileName("pellam");
  const std::string parent = platform::ParentOf(folder);
  // The order is the preference: the program's own folder comes before its parent's subfolders.
  // With ParentOf giving /opt/x, the second try is in /opt/x/httppost/ and the last in
  // /opt/x/lib/brisken/.
  const std::vector<std::string> candidates = {
      platform::JoinPath(folder, file), parent + "/httppost/" + file, parent + "/lib/" + file,
      parent + "/lib/brisken/" + file};
  for (const std::string& library : candidates) {
    std::string unused;
    void* handle = platform::LoadSharedLibrary(library, &unused);
    if (handle == nullptr) continue;
    auto reg = reinterpret_cast<pellam::DllRegisterServerFn>(
        platform::LibrarySymbol(handle, "DllRegisterServer"));
    // A file that loads but lacks the entry point or fails to register does not end the search.
    if (reg != nullptr && reg() == pellam::kOk) return library;
  }
  return "";
}

}  // namespace

bool EnsurePoster(std::string_view program, std::ostream& err) {
  std::string message;
  if (CanCreate(&message)) return true;
  if (message == kClassNotRegistered) {
    const std::string library = RegisterBesideProgram();
    if (!library.empty()) {
      err << program << ": registered the HTTP poster " << library << "\n";
      if (CanCreate(&message)) return true;
    }
  }
  err << program << ": cannot create the HTTP poster: " << message << " ("
      << PosterRegistrationHint() << ")\n";
  return false;
}

std::string PosterRegistrationHint() {
  return "register it with: " + platform::RegisterCommandFor("pellam");
}

}  // namespace brisken::transfer
