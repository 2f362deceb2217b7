// The streaming reader of file-carrying bodies must give the same answer however the body is cut
// into pieces by the network.
#include "server/upload_body.h"

#include <gtest/gtest.h>

namespace {

struct Result {
  std::vector<dataup::Field> fields;
  std::string data;
  bool saw_key, trailer_ok;
  long long count;
};

Result Read(const std::string& body, size_t piece) {
  Result r;
  dataup::UploadBody reader(
      "File",
      [&](const std::vector<dataup::Field>& f) {
        r.fields = f;
        return true;
      },
      [&](const char* d, size_t n) { r.data.append(d, n); });
  for (size_t i = 0; i < body.size(); i += piece) {
    reader.Feed(body.data() + i, std::min(piece, body.size() - i));
  }
  r.saw_key = reader.saw_key();
  r.trailer_ok = reader.trailer_ok();
  r.count = reader.data_bytes();
  return r;
}

TEST(UploadBody, SameResultForEveryPieceSize) {
  // A field value that starts like the key must not be taken for it.
  const std::string body = "FileName:File:x\tFi:1\tFile:\tFile:data\x04";
  for (size_t piece : {1, 2, 3, 5, 7, 64}) {
    Result r = Read(body, piece);
    ASSERT_TRUE(r.saw_key) << piece;
    ASSERT_EQ(r.fields.size(), 2u) << piece;
    EXPECT_EQ(r.fields[0].second, "File:x") << piece;
    EXPECT_EQ(r.data, "\tFile:data") << piece;
    EXPECT_EQ(r.count, 10) << piece;
    EXPECT_TRUE(r.trailer_ok) << piece;
  }
}

TEST(UploadBody, MissingTrailerAndMissingKeyAreSeen) {
  EXPECT_FALSE(Read("FileSize:1\tFile:ab", 1).trailer_ok);
  EXPECT_FALSE(Read("FileSize:1\tFile:", 1).trailer_ok);
  EXPECT_FALSE(Read("FileSize:1\tNoFile:a\x04", 4).saw_key);
}

}  // namespace
