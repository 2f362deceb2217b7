// dataup-server: the reference server of the /dataup/ pages, with seeding and a dump of its store.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "server/faults.h"
#include "server/folder_lock.h"
#include "server/http_server.h"
#include "server/store.h"

namespace {

// The option names here must match what ParseArgs accepts, and the defaults quoted in the text
// repeat those of ServeOptions. Both are kept in step by hand, so change them together.
const char kUsage[] =
    "usage:\n"
    "  dataup-server --listen HOST:PORT --data DIR [--tls-cert FILE --tls-key FILE]\n"
    "                [--fault PAGE:CALL:KIND[:ARG]]... [--faults FILE] [--static DIR]\n"
    "                [--timeout SECONDS] [--max-connections N] [--threads N]\n"
    "                [--max-per-address N] [--header-timeout SECONDS] [--min-body-rate BYTES]\n"
    "  dataup-server seed-assignment --data DIR --guid GUID [--claim TEXT] [--policy TEXT]\n"
    "                [--company TEXT] [--basename TEXT] [--part NAME=FILE]... [--parts DIR]\n"
    "  dataup-server seed-mie --data DIR --guid GUID --file FILE\n"
    "  dataup-server dump --data DIR [--json]\n"
    "  dataup-server check --data DIR\n"
    "HOST may be empty (127.0.0.1), a name, an IPv4 address or [IPv6]; PORT 0 takes a free port.\n"
    "--static DIR serves the files of DIR under / (GET). --timeout closes a connection that sends\n"
    "nothing for that long (default 60); --max-connections closes connections beyond it at once\n"
    "(default 1000), and those from one address beyond --max-per-address (default 500);\n"
    "--threads sets the event-loop threads (default 4). A request's headers must arrive within\n"
    "--header-timeout (default 20) and its body at --min-body-rate bytes a second (default 1024).\n"
    "check compares every stored file with its record (size and the checksum of each stored\n"
    "range) and exits 1 naming each problem; run it while no server writes to DIR.\n"
    "fault kinds: fail:MESSAGE nostatus garbage stall[:MS] stall-read[:MS] stall-reply[:MS] drop\n"
    "             crash:received|half-written|written|renamed|recorded\n";

struct Args {
  // Keyed by the option as typed, dashes included, such as "--data". An option that was not given
  // has no entry, which Get() reads as "".
  std::map<std::string, std::string> single;
  std::vector<std::string> faults, parts;
  bool json = false;
};

// The names a seeded assignment part may have: those the agent asks for.
const std::set<std::string> kPartNames = {
    "EMSEnvelope",  "MIT201env",    "MIT201ad1",    "MIT201ad2", "MIT201veh",
    "MIT201ad1dbt", "MIT201ad2dbt", "MIT201vehdbt", "ADP201env", "ADP201ad1",
    "ADP201ad2",    "ADP201veh",    "ADP201dbt",    "CCC201env", "CCC201ad1",
    "CCC201ad2",    "CCC201veh",    "CCC201dbt",    "MIEassign"};

// A mistake in the arguments is named on its own; the whole usage is one --help away.
int Usage(const std::string& problem) {
  // An empty problem stands for a run without arguments and prints the whole usage. Both branches
  // return 2, so a caller can write "return Usage(...)" and have the exit code settled too.
  if (problem.empty()) {
    std::fputs(kUsage, stderr);
  } else {
    std::fprintf(stderr, "dataup-server: %s (dataup-server --help shows the usage)\n",
                 problem.c_str());
  }
  return 2;
}

// False for a missing file, a folder or a pipe, and for a read that breaks off. The type is tested
// before the open because opening a pipe could wait for a writer that never comes. An empty file
// is a good read and gives "".
bool ReadWhole(const std::string& path, std::string* bytes) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream out;
  out << in.rdbuf();
  *bytes = out.str();
  // Tests the input stream, not out: copying an empty file sets the fail bit on out, which must
  // not count as an error.
  return !in.bad();
}

// Checks only the form of the arguments. It does not know which command an option belongs to, so
// an option that a command has no use for is accepted and then ignored.
bool ParseArgs(const std::vector<std::string>& argv, Args* args, std::string* problem) {
  const std::vector<std::string> valued = {
      "--listen",          "--data",           "--tls-cert",     "--tls-key",
      "--faults",          "--guid",           "--claim",        "--policy",
      "--company",         "--basename",       "--parts",        "--file",
      "--static",          "--timeout",        "--threads",      "--max-connections",
      "--max-per-address", "--header-timeout", "--min-body-rate"};
  for (size_t i = 0; i < argv.size(); ++i) {
    const std::string& a = argv[i];
    if (a == "--json") {
      args->json = true;
      continue;
    }
    // These two may be given many times and keep their order; the names in valued hold one value
    // each.
    bool repeated = a == "--fault" || a == "--part";
    bool known = repeated || std::find(valued.begin(), valued.end(), a) != valued.end();
    if (!known) {
      *problem = "unknown argument '" + a + "'";
      return false;
    }
    if (i + 1 >= argv.size()) {
      *problem = a + " needs a value";
      return false;
    }
    // The next argument is the value whatever it looks like: "--data --json" sets --data to
    // "--json" and leaves json false. The ++i keeps the loop from reading the value as an option.
    const std::string& v = argv[++i];
    if (a == "--fault") {
      args->faults.push_back(v);
    } else if (a == "--part") {
      args->parts.push_back(v);
    } else {
      // A later value replaces an earlier one, so the last --data on the line counts.
      args->single[a] = v;
    }
  }
  return true;
}

// Null means that the reason is already on stderr, so callers just return 1.
std::unique_ptr<dataup::Store> OpenStore(const Args& args) {
  auto it = args.single.find("--data");
  if (it == args.single.end()) {
    Usage("--data DIR is required");
    return nullptr;
  }
  std::string error;
  auto store = dataup::Store::Open(it->second, &error);
  if (!store) std::fprintf(stderr, "dataup-server: %s\n", error.c_str());
  return store;
}

// An option left out and one given as "" look the same to callers.
std::string Get(const Args& args, const std::string& name) {
  auto it = args.single.find(name);
  return it == args.single.end() ? "" : it->second;
}

// The settings are checked before the data folder is created, locked or opened, so a mistake in
// one of them leaves the disk as it was.
int RunServe(const Args& args) {
  std::string listen = Get(args, "--listen");
  if (listen.empty()) return Usage("--listen HOST:PORT is required");
  dataup::ServeOptions options;
  std::string port = listen;  // a bare number is a port on loopback
  // "8080" holds digits only, so it skips this block and keeps the default host. Anything else
  // needs a colon.
  if (listen.find_first_not_of("0123456789") != std::string::npos) {
    // The last colon splits the text, since an IPv6 host has colons of its own: "[::1]:8080" gives
    // "[::1]" and "8080". ":0" gives an empty host, which OpenListener takes as 127.0.0.1.
    size_t colon = listen.rfind(':');
    if (colon == std::string::npos) {
      return Usage("--listen wants HOST:PORT or PORT, got '" + listen + "'");
    }
    options.host = listen.substr(0, colon);
    port = listen.substr(colon + 1);
  }
  // The length and digit tests come first so that std::stoi cannot throw: five digits fit an int.
  // "70000" gets as far as the last test and is refused there.
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != port.npos ||
      std::stoi(port) > 65535) {
    return Usage("bad port in --listen: '" + port + "'");
  }
  options.port = std::stoi(port);
  options.static_dir = Get(args, "--static");
  // Each pair ties an option to the field it sets, so all six share one check. A new numeric
  // option needs a row here and its name in ParseArgs.
  for (auto [name, value] : {std::pair{"--timeout", &options.idle_timeout_s},
                             std::pair{"--max-connections", &options.max_connections},
                             std::pair{"--threads", &options.threads},
                             std::pair{"--max-per-address", &options.max_per_address},
                             std::pair{"--header-timeout", &options.header_timeout_s},
                             std::pair{"--min-body-rate", &options.min_body_rate}}) {
    std::string text = Get(args, name);
    if (text.empty()) continue;
    // At most six digits, so std::stoi cannot overflow and the largest value is 999999. A sign
    // fails the digit test, and "0" fails the last one.
    if (text.size() > 6 || text.find_first_not_of("0123456789") != text.npos ||
        std::stoi(text) < 1) {
      return Usage(std::string(name) + " wants a whole number from 1 up, got '" + text + "'");
    }
    *value = std::stoi(text);
  }
  options.tls_cert = Get(args, "--tls-cert");
  options.tls_key = Get(args, "--tls-key");
  // True when exactly one of the two is given; both or neither pass.
  if (options.tls_cert.empty() != options.tls_key.empty()) {
    return Usage("--tls-cert and --tls-key go together");
  }
  dataup::Faults faults;
  std::string error;
  for (const std::string& rule : args.faults) {
    if (!faults.Add(rule, &error)) return Usage(error);
  }
  if (!Get(args, "--faults").empty() && !faults.LoadFile(Get(args, "--faults"), &error)) {
    return Usage(error);
  }
  if (!options.static_dir.empty() && !std::filesystem::is_directory(options.static_dir)) {
    return Usage("--static wants a folder, got '" + options.static_dir + "'");
  }
  // Recovery cuts files back to their records: a second server on the same folder must not run.
  std::error_code ec;
  // The folder is made here because the lock is asked for before Store::Open, which would
  // otherwise create it. Store::Open tries again and reports a failure, so ec is not looked at.
  std::filesystem::create_directories(Get(args, "--data"), ec);
  std::string lock_error;
  // A missing --data skips the lock and is reported by OpenStore below.
  if (!Get(args, "--data").empty() &&
      dataup::LockDataFolder(Get(args, "--data"), &lock_error) < 0) {
    std::fprintf(stderr, "dataup-server: %s\n", lock_error.c_str());
    return 1;
  }
  auto store = OpenStore(args);
  if (!store) return 1;
  // Recovery runs under the lock and ahead of both the flusher and the first request, so nothing
  // adds to the files while they are compared with their records.
  for (const std::string& note : store->Recover()) {
    std::fprintf(stderr, "dataup-server: recovery: %s\n", note.c_str());
  }
  store->StartFlushing();
  // Serve gets plain pointers. The store and the faults live in this function and so outlast it.
  return dataup::Serve(options, store.get(), &faults);
}

// Every part is read into memory before the store is opened, so an unknown name or an unreadable
// file ends the command with nothing seeded.
int RunSeedAssignment(const Args& args) {
  std::string guid = Get(args, "--guid");
  if (guid.empty()) return Usage("--guid is required");
  // Filled by position: the order must stay claim, policy, company, basename, as in
  // Store::FindAssignment.
  dataup::Assignment a{Get(args, "--claim"), Get(args, "--policy"), Get(args, "--company"),
                       Get(args, "--basename")};
  std::map<std::string, std::string> parts;
  auto add_part = [&](const std::string& name, const std::string& path) {
    std::string bytes;
    if (!ReadWhole(path, &bytes)) {
      std::fprintf(stderr, "dataup-server: cannot read %s\n", path.c_str());
      return false;
    }
    // A name given twice keeps the last bytes read, so a file from --parts replaces a --part of
    // the same name.
    parts[name] = bytes;
    return true;
  };
  for (const std::string& p : args.parts) {
    size_t eq = p.find('=');
    // The first "=" splits, so a path may contain more of them: "MIEassign=a=b" reads the file
    // "a=b". An empty name is refused here, an empty path by ReadWhole.
    if (eq == std::string::npos || eq == 0) return Usage("--part wants NAME=FILE, got '" + p + "'");
    if (!kPartNames.count(p.substr(0, eq))) {
      return Usage("unknown part '" + p.substr(0, eq) + "' in --part " + p);
    }
    if (!add_part(p.substr(0, eq), p.substr(eq + 1))) return 1;
  }
  // A parts folder holds one file per part, named by the part name.
  if (!Get(args, "--parts").empty()) {
    std::error_code ec;
    // A folder that cannot be opened gives an empty listing and sets ec, so the loop body is
    // skipped and the test after it reports the error.
    for (const auto& entry : std::filesystem::directory_iterator(Get(args, "--parts"), ec)) {
      // Subfolders are passed over, but a stray regular file stops the command: its name would
      // otherwise be stored as a part that no agent asks for.
      if (!entry.is_regular_file()) continue;
      std::string name = entry.path().filename().string();
      if (!kPartNames.count(name)) return Usage("unknown part '" + name + "' in --parts");
      if (!add_part(name, entry.path().string())) return 1;
    }
    if (ec) {
      std::fprintf(stderr, "dataup-server: cannot list %s: %s\n", Get(args, "--parts").c_str(),
                   ec.message().c_str());
      return 1;
    }
  }
  auto store = OpenStore(args);
  if (!store) return 1;
  std::string err = store->SeedAssignment(guid, a, parts);
  if (!err.empty()) {
    std::fprintf(stderr, "dataup-server: %s\n", err.c_str());
    return 1;
  }
  std::printf("assignment %s seeded with %zu parts\n", guid.c_str(), parts.size());
  return 0;
}

int RunSeedMie(const Args& args) {
  std::string guid = Get(args, "--guid"), file = Get(args, "--file");
  if (guid.empty() || file.empty()) return Usage("--guid and --file are required");
  std::string bytes;
  // Read before the store is opened, so a wrong path does not create a store as a side effect.
  if (!ReadWhole(file, &bytes)) {
    std::fprintf(stderr, "dataup-server: cannot read %s\n", file.c_str());
    return 1;
  }
  auto store = OpenStore(args);
  if (!store) return 1;
  std::string err = store->SeedMie(guid, bytes);
  if (!err.empty()) {
    std::fprintf(stderr, "dataup-server: %s\n", err.c_str());
    return 1;
  }
  std::printf("MIE file %s seeded, %zu bytes\n", guid.c_str(), bytes.size());
  return 0;
}

// dump and check read a store; they never make one.
bool HasStore(const Args& args) {
  // Store::Open creates the folder and the database when they are missing, so a mistyped --data
  // would otherwise dump an empty store, or pass the check, instead of failing.
  std::error_code ec;
  std::string dir = Get(args, "--data");
  if (dir.empty() ||
      std::filesystem::is_regular_file(std::filesystem::path(dir) / "dataup.db", ec)) {
    return true;  // OpenStore names a missing --data
  }
  std::fprintf(stderr, "dataup-server: no store in %s\n", dir.c_str());
  return false;
}

int RunDump(const Args& args) {
  if (!HasStore(args)) return 1;
  auto store = OpenStore(args);
  if (!store) return 1;
  // Field values are bytes as the client sent them; invalid UTF-8 is replaced, not fatal.
  std::cout << store->Dump().dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
  return 0;
}

int RunCheck(const Args& args) {
  if (!HasStore(args)) return 1;
  auto store = OpenStore(args);
  if (!store) return 1;
  // Problems go to stdout, one a line, as the result of the command; failures to open the store go
  // to stderr. The exit code is 1 in both cases, so a script needs the output to tell them apart.
  std::vector<std::string> problems = store->Check();
  for (const std::string& p : problems) std::printf("%s\n", p.c_str());
  if (problems.empty()) std::printf("store is sound\n");
  return problems.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> argv_list(argv + 1, argv + argc);
  if (argv_list.empty() || argv_list[0] == "--help" || argv_list[0] == "-h") {
    // Help that was asked for goes to stdout with code 0; a bare call gets the same text on stderr
    // with code 2. The comma operator drops the result of fputs.
    return argv_list.empty() ? Usage("") : (std::fputs(kUsage, stdout), 0);
  }
  std::string command = "serve";
  // Matches only at position 0. "--listen ..." therefore has no command word and means serve,
  // while "dump --data d" has its first word taken off before the options are parsed.
  if (argv_list[0].rfind("--", 0) != 0) {
    command = argv_list[0];
    argv_list.erase(argv_list.begin());
  }
  // Done before ParseArgs, which would refuse --help as an unknown argument. This lets "dump
  // --help" work too.
  for (const std::string& a : argv_list) {
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  Args args;
  std::string problem;
  // Options are parsed before the command is looked up, so with both wrong it is the option that
  // gets named.
  if (!ParseArgs(argv_list, &args, &problem)) return Usage(problem);
  if (command == "serve") return RunServe(args);
  if (command == "seed-assignment") return RunSeedAssignment(args);
  if (command == "seed-mie") return RunSeedMie(args);
  if (command == "dump") return RunDump(args);
  if (command == "check") return RunCheck(args);
  return Usage("unknown command '" + command + "'");
}
