// Fills a folder with generated EMS estimate sets for the listing benchmark: each set has its
// envelope, admin, vehicle, totals and profile tables and a memo file, every set its own
// modification time; half the sets are named in upper case, every 25th is an assignment.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/core/ems/support/ems_set_writer.h"

using brisken::testing::EmsSetWriter;
using brisken::testing::EmsTable;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FOLDER COUNT\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const int count = std::atoi(argv[2]);
  const std::time_t base_time = 1600000000;
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    EmsSetWriter(folder, "EST" + n)
        .upper_case(i % 2 == 1)
        .Set(EmsTable::kEnvelope, "ESTFILE_ID", "ID-" + n)
        .Set(EmsTable::kEnvelope, "TRANS_TYPE", i % 25 == 0 ? "A" : (i % 7 == 0 ? "S" : "E"))
        .Set(EmsTable::kAdmin1, "CLM_NO", "CLAIM-" + n)
        .Set(EmsTable::kAdmin1, "CUST_PR", i % 3 == 0 ? "C" : "I")
        .Set(EmsTable::kVehicle, "V_VIN", "VIN" + n)
        .Set(EmsTable::kTotals, "N_TTL_AMT", std::to_string(i) + ".25")
        .memo(EmsTable::kVehicle, "vehicle note " + n)
        .Write(base_time + i * 61);
  }
  return 0;
}
