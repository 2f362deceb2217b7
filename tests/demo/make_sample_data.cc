// Writes the demo's sample workstation: two EMS estimates as an estimating system leaves them (one
// lettered in lower case, one plain in upper case), a folder of photos with one VIN folder, and a
// printed PDF document.
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/core/ems/support/ems_set_writer.h"
#include "tests/core/media/jpeg_maker.h"

namespace {

using brisken::testing::EmsSetWriter;
using brisken::testing::EmsTable;

// A small well-formed one-page PDF with a correct cross-reference table.
std::string SamplePdf() {
  // Position decides the object number: entry i is written as object i + 1, so "2 0 R" means
  // objects[1]. Inserting or reordering entries means renumbering every reference here and in the
  // trailer.
  const std::string objects[] = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length 58 >>\nstream\nBT /F1 24 Tf 72 700 Td (Repair order 4711) Tj ET\nendstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  };
  std::string pdf = "%PDF-1.4\n";
  // Entry 0 is the head of the free list that the format demands, so five objects make six
  // entries. Each entry must be exactly 20 bytes, which is why there is a space before the
  // newline.
  std::string xref = "xref\n0 6\n0000000000 65535 f \n";
  for (int i = 0; i < 5; ++i) {
    char offset[32];
    // The size before the object is appended is the object's offset. The 9-byte header puts object
    // 1 at 0000000009; its 49 bytes put object 2 at 0000000058.
    std::snprintf(offset, sizeof offset, "%010zu 00000 n \n", pdf.size());
    xref += offset;
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  // Taken before the table is appended, because startxref must give the offset of the word "xref".
  const size_t start = pdf.size();
  pdf += xref + "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(start) +
         "\n%%EOF\n";
  return pdf;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample_data FOLDER\n");
    return 2;
  }
  const std::string root = argv[1];
  // Read once, so the two estimates are exactly 50 minutes apart, with 67890 the newer.
  const std::time_t now = std::time(nullptr);

  EmsSetWriter("" + root + "/estimates", "12345")
      .naming(EmsSetWriter::Naming::kLettered)
      .Set(EmsTable::kEnvelope, "ESTFILE_ID", "12345")
      .Set(EmsTable::kEnvelope, "EST_SYSTEM", "M")
      .Set(EmsTable::kAdmin1, "CLM_NO", "CLM-2026-0042")
      .Set(EmsTable::kAdmin1, "POLICY_NO", "POL-778899")
      .memo(EmsTable::kAdmin1, "Rear bumper and tail lamp damaged in a parking lot.")
      .memo(EmsTable::kVehicle, "Trailer hitch installed.")
      .Write(now - 3600);
  // A Mitchell system imports an admin-2 memo file with every assignment, even one without memos.
  const std::string admin2_memo = root + "/estimates/12345b.dbt";
  // The stream is a temporary, closed at the end of this statement. A later flush would overwrite
  // the time set next.
  std::ofstream(admin2_memo, std::ios::binary)
      << brisken::testing::MemoFile(brisken::testing::MemoFile::Style::kDb3).Bytes();
  // Gives the memo file the envelope's time, so it looks written with its set. This overload
  // throws if 12345.env is absent, so Write must come first.
  std::filesystem::last_write_time(admin2_memo,
                                   std::filesystem::last_write_time(root + "/estimates/12345.env"));
  EmsSetWriter(root + "/estimates", "67890")
      .upper_case(true)
      .Set(EmsTable::kEnvelope, "ESTFILE_ID", "67890")
      .Set(EmsTable::kEnvelope, "SUPP_NO", "1")
      .Set(EmsTable::kAdmin1, "CLM_NO", "CLM-2026-0057")
      .Set(EmsTable::kAdmin1, "INSD_LN", "")
      .Set(EmsTable::kAdmin1, "INSD_FN", "")
      .Set(EmsTable::kAdmin1, "INSD_CO_NM", "NORTHWIND FLEET")
      .Set(EmsTable::kVehicle, "V_MAKEDESC", "TOYOTA")
      .Set(EmsTable::kVehicle, "V_MODEL", "CAMRY")
      .Set(EmsTable::kVehicle, "V_VIN", "4T1BF1FK5CU123456")
      .memo(EmsTable::kAdmin1, "Front end collision at low speed.")
      .Write(now - 600);

  brisken::testing::JpegPlan wide;
  wide.width = 1600;
  wide.height = 1200;
  wide.quality = 85;
  // Also creates the photos folder above it, which the next two pictures need.
  std::filesystem::create_directories(root + "/photos/1FTRX18W1XKA12345");
  brisken::testing::MakeJpeg(root + "/photos/front.jpg", wide);
  brisken::testing::MakeJpeg(root + "/photos/REAR.JPG", wide);
  brisken::testing::MakeJpeg(root + "/photos/1FTRX18W1XKA12345/left_side.jpg", wide);
  brisken::testing::JpegPlan small;
  small.width = 480;
  small.height = 360;
  small.quality = 85;
  brisken::testing::MakeJpeg(root + "/photos/1FTRX18W1XKA12345/vin_plate.jpg", small);

  std::filesystem::create_directories(root + "/printed");
  // Binary mode keeps newlines as single bytes; translated ones would shift the offsets in the
  // table.
  std::ofstream(root + "/printed/repair_order.pdf", std::ios::binary) << SamplePdf();

  std::printf("sample data written to %s\n", root.c_str());
  return 0;
}
