// registry_fragment: writes the installer's COM registration as a WiX fragment, from the same
// tables Brisken.exe /RegServer and Pellam.dll's DllRegisterServer write from, so that the MSI
// and self-registration cannot drift apart. Built and run on the build machine.
//   registry_fragment BRISKEN_IDS_C OUT_WXS
// BRISKEN_IDS_C is the identifier file widl makes from brisken.idl. The fragment's values name
// the installed files by their WiX file ids and the root by the variable Root of scope.wxi.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "httppost/pellam.h"
#include "httppost/registration.h"
#include "windows/registration_table.h"

namespace {

constexpr char kProgram[] = "[#BriskenExe]";
constexpr char kLibrary[] = "[#PellamDll]";
// The installed folder, as the installer writes folders: with a trailing "\".
constexpr char kFolder[] = "[INSTALLDIR]";

// Reads the four identifiers of the server from widl's lines
// "MIDL_DEFINE_GUID(IID, LIBID_Brisken, 0x15f23ab0, 0xb9fb, 0x4d96, 0x88,0x60, ...);".
std::optional<brisken::windows::ServerIds> ReadServerIds(const std::string& path) {
  std::ifstream in(path);
  brisken::windows::ServerIds ids;
  std::string line;
  while (std::getline(in, line)) {
    char name[64];
    unsigned d1;
    unsigned short d2, d3;
    unsigned char d4[8];
    if (std::sscanf(line.c_str(),
                    "MIDL_DEFINE_GUID(%*[^,], %63[^,], %x, %hx, %hx, %hhx,%hhx, "
                    "%hhx,%hhx,%hhx,%hhx,%hhx,%hhx)",
                    name, &d1, &d2, &d3, &d4[0], &d4[1], &d4[2], &d4[3], &d4[4], &d4[5], &d4[6],
                    &d4[7]) != 12) {
      continue;
    }
    const pellam::Guid guid = {
        d1, d2, d3, {d4[0], d4[1], d4[2], d4[3], d4[4], d4[5], d4[6], d4[7]}};
    const std::string id = name, text = pellam::GuidText(guid);
    if (id == "CLSID_IO") ids.clsid = text;
    if (id == "LIBID_Brisken") ids.libid = text;
    if (id == "DIID__IO") ids.dispatch_iid = text;
    if (id == "DIID___IO") ids.events_iid = text;
  }
  if (ids.clsid.empty() || ids.libid.empty() || ids.dispatch_iid.empty() ||
      ids.events_iid.empty()) {
    return std::nullopt;
  }
  return ids;
}

std::string Xml(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The key whose removal takes every entry below it: "CLSID\{...}", "TypeLib\{...}",
// "Interface\{...}", or a ProgID.
std::string TopKey(const std::string& key) {
  const size_t first = key.find('\\');
  if (first == std::string::npos) return key;
  const std::string head = key.substr(0, first);
  if (head != "CLSID" && head != "TypeLib" && head != "Interface") return head;
  return key.substr(0, key.find('\\', first + 1));
}

// One component per program: its values, a key alone as the installer's "+" (create), and every
// top key as "*" (create, and remove whole on uninstall), so nothing stays behind. The first value
// is the component's key path.
void WriteComponent(std::ostream& out, const std::string& id,
                    const std::vector<pellam::RegistryEntry>& entries) {
  out << "      <Component Id=\"" << id << "\" Guid=\"*\" Win64=\"yes\">\n";
  std::set<std::string> top_keys;
  bool key_path = true;
  for (const pellam::RegistryEntry& entry : entries) {
    top_keys.insert(TopKey(entry.key));
    out << "        <RegistryValue Root=\"$(var.Root)\" Key=\"Software\\Classes\\" << Xml(entry.key)
        << "\"";
    if (!entry.value) {
      out << " Name=\"+\" Type=\"string\" Value=\"\" />\n";
      continue;
    }
    if (!entry.name.empty()) out << " Name=\"" << Xml(entry.name) << "\"";
    out << " Type=\"string\" Value=\"" << Xml(*entry.value) << "\"";
    if (key_path) out << " KeyPath=\"yes\"";
    key_path = false;
    out << " />\n";
  }
  for (const std::string& key : top_keys) {
    out << "        <RegistryValue Root=\"$(var.Root)\" Key=\"Software\\Classes\\" << Xml(key)
        << "\" Name=\"*\" Type=\"string\" Value=\"\" />\n";
  }
  out << "      </Component>\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: registry_fragment BRISKEN_IDS_C OUT_WXS\n";
    return 2;
  }
  const std::optional<brisken::windows::ServerIds> ids = ReadServerIds(argv[1]);
  if (!ids) {
    std::cerr << "registry_fragment: " << argv[1]
              << " does not define CLSID_IO, LIBID_Brisken, DIID__IO and DIID___IO\n";
    return 1;
  }
  std::vector<pellam::RegistryEntry> pellam = pellam::ClassRegistration(kLibrary);
  for (pellam::RegistryEntry& entry : pellam::TypeLibraryRegistration(kLibrary, kFolder)) {
    pellam.push_back(std::move(entry));
  }
  std::ofstream out(argv[2], std::ios::binary);
  out << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
         "<!-- Made by registry_fragment from the programs' registration tables. -->\n"
         "<?include scope.wxi ?>\n"
         "<Wix xmlns=\"http://schemas.microsoft.com/wix/2006/wi\">\n"
         "  <Fragment>\n"
         "    <DirectoryRef Id=\"INSTALLDIR\">\n";
  WriteComponent(out, "BriskenClasses",
                 brisken::windows::ServerRegistration(kProgram, kFolder, *ids));
  WriteComponent(out, "PellamClasses", pellam);
  out << "    </DirectoryRef>\n"
         "  </Fragment>\n"
         "</Wix>\n";
  out.close();
  if (!out) {
    std::cerr << "registry_fragment: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
