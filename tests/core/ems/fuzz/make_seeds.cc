// Writes the fuzzer's seed inputs: well-formed tables of every field type with dBASE III and IV
// memo files, in the fuzzer's input layout.
#include <cstdio>
#include <string>

#include "tests/core/ems/support/dbase_writer.h"

using brisken::testing::DbfTable;
using brisken::testing::MemoFile;

namespace {

// Puts the table's length in front as four bytes, lowest first, so the reader knows where the memo
// bytes begin: a 258-byte table gives 02 01 00 00. The folder must already exist, as fopen does
// not create one.
void Emit(const std::string& folder, const std::string& name, const std::string& table,
          const std::string& memo) {
  std::string bytes(4, '\0');
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>((table.size() >> (8 * i)) & 0xFF);
  bytes += table + memo;
  FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
  if (f == nullptr) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  int n = 0;
  for (auto style : {MemoFile::Style::kDb3, MemoFile::Style::kDb4}) {
    for (uint8_t version : {0x03, 0x83, 0x8B}) {
      // With 64-byte blocks the 600-character memo below takes ten blocks (8 + 600 bytes), with
      // 512-byte blocks two.
      MemoFile memo(style, style == MemoFile::Style::kDb4 ? 64 : 512);
      DbfTable t({{"CLM_NO", 'C', 12},
                  {"N_TTL_AMT", 'N', 10, 2},
                  {"LOSS_DT", 'D', 8},
                  {"FLAG", 'L', 1},
                  {"NOTES", 'M', 10}},
                 version);
      t.AddRecord({"A123", "1234.56", "20040315", "Y", std::to_string(memo.Add("first memo"))});
      // Values that do not read as their type: a letter in the date and an undecided flag, in a
      // record marked deleted.
      t.AddRecord({"B", "-1", "2004031a", "?", std::to_string(memo.Add(std::string(600, 'x')))},
                  true);
      t.AddRecord({"", "", "", "", ""});
      // Two styles times three versions give seed0 to seed5.
      Emit(folder, "seed" + std::to_string(n++), t.Bytes(), memo.Bytes());
    }
  }
  return 0;
}
