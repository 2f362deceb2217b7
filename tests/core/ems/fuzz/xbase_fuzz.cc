// Opens a table (with its memo file) built from the input and reads every field of every record.
// Input: 4 bytes little-endian n, then n bytes of table, then the memo file's bytes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/ems/xbase.h"

namespace {

std::string g_folder;

void WriteFile(const std::string& path, const uint8_t* data, size_t n) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (n > 0 && std::fwrite(data, 1, n, f) != n) std::abort();
  std::fclose(f);
}

void RemoveFolder() {
  ::unlink((g_folder + "/t.ad1").c_str());
  ::unlink((g_folder + "/t.dbt").c_str());
  ::rmdir(g_folder.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char tmpl[] = "/tmp/xbase-fuzz-XXXXXX";
  if (::mkdtemp(tmpl) == nullptr) std::abort();
  g_folder = tmpl;
  std::atexit(RemoveFolder);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  uint32_t n = data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24;
  size_t table_size = std::min<size_t>(n, size - 4);
  const std::string table = g_folder + "/t.ad1";
  const std::string memo = g_folder + "/t.dbt";
  WriteFile(table, data + 4, table_size);
  WriteFile(memo, data + 4 + table_size, size - 4 - table_size);

  brisken::ems::clsXBASE reader;
  if (!reader.OpenFile(table)) {
    if (reader.ErrorMessage().empty() || reader.ErrorMessage() == "OK") std::abort();
    return 0;
  }
  int32_t count = reader.RecordCount();
  reader.ReadRecord(0);
  reader.ReadRecord(count + 1);
  for (int32_t r = 1; r <= count && r <= 200; ++r) {
    if (!reader.ReadRecord(r)) std::abort();  // the header was checked against the file's length
    for (const brisken::ems::XBaseField& f : reader.fields()) {
      brisken::ems::FieldValue value;
      std::string name(f.name, strnlen(f.name, sizeof f.name));
      if (!reader.GetFieldData(name, &value) && reader.ErrorMessage() == "OK") std::abort();
    }
  }
  return 0;
}
