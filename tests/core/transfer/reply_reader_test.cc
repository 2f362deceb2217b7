// Finding fields in replies, byte by byte, and the messages of the read pages.
#include "core/transfer/reply_reader.h"

#include <gtest/gtest.h>

#include "core/transfer/protocol.h"

namespace brisken::transfer {
namespace {

// A match must be a whole key in a field that a TAB closes, and the first match wins, so a
// repeated Key gives 1 and not 2. An empty value is still a find: the Key row with nothing after
// its colon returns true with "", which only the return value tells apart from a missing field.
TEST(FindField, WalksTabTerminatedFieldsFromTheStart) {
  struct Case {
    std::string reply, key;
    bool found;
    std::string value;
  } cases[] = {
      {"Status:SUCCESS", "Status", false, ""},  // no TAB behind it
      {"Status:SUCCESS\tTransactionGUID:{T}\t", "TransactionGUID", true, "{T}"},
      {"TransactionGUID:{T}\tStatus:SUCCESS\t", "TransactionGUID", true, "{T}"},
      {"A:1\t\tB:2\t", "B", true, "2"},           // an empty field hides nothing
      {"status:SUCCESS\t", "Status", false, ""},  // keys compare exactly
      {":x\tStatus:OK\t", "Status", true, "OK"},  // a field without a key
      {"novalue\tKey:\t", "Key", true, ""},
      {"Key:a:b\t", "Key", true, "a:b"},  // only the first colon separates
      {"Key:1\tKey:2\t", "Key", true, "1"},
      {"no tabs at all", "no tabs at all", false, ""},
      {"", "Status", false, ""},
  };
  for (const Case& c : cases) {
    // The stale text shows that a failed search empties the output instead of leaving what the
    // caller had there. FieldValue has no return flag, so for it a missing field and an empty one
    // look the same.
    std::string value = "stale";
    EXPECT_EQ(FindField(c.reply, c.key, &value), c.found) << c.reply;
    EXPECT_EQ(value, c.value) << c.reply;
    EXPECT_EQ(FieldValue(c.reply, c.key), c.value) << c.reply;
  }
}

// Positions count from 1. The reply here is 7 bytes long, so 0 and -1 lie before it and 8 is one
// past its closing TAB. A refusal also resets length and key, so a caller cannot go on with values
// from an earlier field.
TEST(NextField, RefusesPositionsOutsideTheReply) {
  int64_t length = 9;
  std::string key = "k", value = "v";
  for (int64_t pos : {int64_t{0}, int64_t{-1}, int64_t{8}}) {
    EXPECT_FALSE(NextField("Key:ab\t", &pos, &length, &key, &value)) << pos;
    EXPECT_EQ(length, 0);
    EXPECT_EQ(key, "");
  }
  // Position 6 is the colon after B. The field is read from there up to its TAB at position 9,
  // which gives ":22" and a length of 3: the TAB is not part of the length.
  int64_t pos = 6;
  EXPECT_TRUE(NextField("A:1\tB:22\t", &pos, &length, &key, &value));
  EXPECT_EQ(length, 3);
  EXPECT_EQ(key, "");  // the walk started inside a field: ":22" has no key
}

// A binary value may hold TABs and NULs, so its end comes from the count and not from the next
// TAB. Asking for 100 bytes still succeeds and returns the 8 that are left, the 7 data bytes and
// the closing TAB, so a caller has to compare the size it got with the size it wanted.
TEST(FindBinaryField, TakesCountBytesTabsIncluded) {
  // The explicit length is needed because of the NUL inside: without it the string would end after
  // 4 bytes.
  const std::string bytes("a\tb\x04\0c\t", 7);
  const std::string reply = "Status:SUCCESS\tExportSize:7\tExport:" + bytes + "\t";
  std::string value;
  ASSERT_TRUE(FindBinaryField(reply, "Export", 7, &value));
  EXPECT_EQ(value, bytes);
  ASSERT_TRUE(FindBinaryField(reply, "Export", 100, &value));
  EXPECT_EQ(value.size(), 8u);  // the reply ends first
  EXPECT_FALSE(FindBinaryField(reply, "Missing", 3, &value));
}

// Blanks and a plus sign before the digits are accepted, and text after the number is ignored.
// Halves round to the even neighbour: 12.5 gives 12 while 13.5 gives 14. A value past the 32-bit
// range gives 0, the same result as text with no number in it, so callers cannot tell these apart.
TEST(LeadingNumber, ReadsTheNumberAtTheStart) {
  struct Case {
    const char* text;
    int32_t n;
  } cases[] = {{"42", 42},        {"  42abc", 42}, {"abc", 0},
               {"", 0},           {"-5", -5},      {"12.5", 12},
               {"13.5", 14},      {"12.6", 13},    {"2147483647", 2147483647},
               {"2147483648", 0}, {" +7", 7},      {".", 0}};
  for (const Case& c : cases) EXPECT_EQ(LeadingNumber(c.text), c.n) << c.text;
}

// The checks run in the order status, size, data, and the first that fails picks the message. A
// size of 0 succeeds without looking for data, and "none" reads as 0, so the abc behind it is
// dropped. In the last row 10 bytes are announced but "abc" and its TAB make 4, which is reported
// as an error and not returned as short data.
TEST(ReadExport, MessagesNameTheirPage) {
  const std::string ems = kReadAssignmentEMSPage, exp = kReadAssignmentExportPage,
                    mie = kReadMIEPage;
  struct Case {
    std::string page, reply;
    bool ok;
    std::string data_or_message;
  } cases[] = {
      {exp, "ExportSize:3\tExport:abc\t", false, "EMSBlobReadError: No Status returned"},
      {mie, "Status:FAILURE\t", false, "MIEBlobReadError: Unspecified Error!"},
      {ems, "Status:FAILURE\tErrorMessage:Gone\t", false, "EMSBlobReadError: Gone"},
      {exp, "Status:SUCCESS\tExport:abc\t", false, "EMSBlobReadError: No Export Size returned"},
      {exp, "Status:SUCCESS\tExportSize:3\t", false, "EMSBlobReadError: No export data returned"},
      {ems, "Status:SUCCESS\tExportSize:3\t", false, "EMSBlobReadError: No  data returned"},
      {mie, "Status:SUCCESS\tExportSize:3\t", false, "MIEBlobReadError: No export data returned"},
      {mie, "Status:success\tExportSize:3\tExport:a\tb\t", true, "a\tb"},
      {ems, "Status:SUCCESS\tExportSize:0\t", true, ""},
      {ems, "Status:SUCCESS\tExportSize:none\tExport:abc\t", true, ""},
      {mie, "Status:SUCCESS\tExportSize:10\tExport:abc\t", false,
       "MIEBlobReadError: Export data cut short: 10 bytes announced, 4 received"},
  };
  for (const Case& c : cases) {
    std::string data = "stale", message;
    bool ok = ReadExport(c.reply, c.page, &data, &message);
    EXPECT_EQ(ok, c.ok) << c.page << " " << c.reply;
    // The data is compared only on success and the message only on failure; what the other one
    // holds is left open.
    EXPECT_EQ(ok ? data : message, c.data_or_message) << c.page << " " << c.reply;
  }
}

// The info check puts "Read Error: " before its message and has a default text when the server
// gives no reason. The upload check hands on the bare ErrorMessage, or "" when there is none.
TEST(ReadReplies, InfoPagesAcceptAnyCaseAndUploadPagesOnlyExactSuccess) {
  std::string message;
  EXPECT_TRUE(ReadInfoSucceeded("Status:success\t", &message));
  EXPECT_FALSE(ReadInfoSucceeded("Status:SUCCESS", &message));
  EXPECT_EQ(message, "Read Error: No Status returned");
  EXPECT_FALSE(ReadInfoSucceeded("Status:NO\t", &message));
  EXPECT_EQ(message, "Read Error: Unspecified Error!");
  EXPECT_FALSE(ReadInfoSucceeded("Status:NO\tErrorMessage:Unknown assignment\t", &message));
  EXPECT_EQ(message, "Read Error: Unknown assignment");

  EXPECT_TRUE(UploadSucceeded("Status:SUCCESS\t", &message));
  EXPECT_FALSE(UploadSucceeded("Status:success\tErrorMessage:why\t", &message));
  EXPECT_EQ(message, "why");
  // The message still holds "why" from the call before, so this also shows that a reply without
  // fields clears it.
  EXPECT_FALSE(UploadSucceeded("garbage", &message));
  EXPECT_EQ(message, "");
}

TEST(RequestBodies, FieldsGoInTheirFixedOrder) {
  UploadContext ctx{"{A}", "{T}", "{W}", "3"};
  EXPECT_EQ(BeginAttachmentTransactionBody(), "Code:BEGINTRANS\t");
  // The size is 2 to the power of 32, which shows that it is written in full and not cut to 32
  // bits. The body ends at the colon after File, with no TAB, and the append body ends the same
  // way after Blob.
  EXPECT_EQ(WriteFileBody("{G}.jpg", "{T}", 4294967296LL),
            "FileName:{G}.jpg\tTransactionGUID:{T}\tFileSize:4294967296\tFile:");
  EXPECT_EQ(AppendToFileBody("L1", "{T}", 32768, 1),
            "sLocation:L1\tTransactionGUID:{T}\tCurrSize:32768\tBlobSize:1\tBlob:");
  EXPECT_EQ(InsertImageBody("{G}", ctx, "Front", 10, "L"),
            "GUID:{G}\tAssignmentGUID:{A}\tTransactionGUID:{T}\tWorkerGUID:{W}\tWorkerTypeID:3\t"
            "Caption:Front\tFileSize:10\tLocation:L\t");
  EXPECT_EQ(InsertFileAttachmentBody("{G}", ctx, "Bill", "bill.pdf", 10, "L"),
            "GUID:{G}\tAssignmentGUID:{A}\tTransactionGUID:{T}\tWorkerGUID:{W}\tWorkerTypeID:3\t"
            "Description:Bill\tFileName:bill.pdf\tFileSize:10\tLocation:L\t");
  EXPECT_EQ(InsertPrintDocumentBody("{G}", ctx, "Doc", 10, "L"),
            "GUID:{G}\tAssignmentGUID:{A}\tTransactionGUID:{T}\tWorkerGUID:{W}\tWorkerTypeID:3\t"
            "Description:Doc\tFileSize:10\tLocation:L\t");
  // The owner is filled in to show that it never reaches the body below.
  EstimatePreparse p{{.estimate_id = "E1",
                      .supplement_number = "2",
                      .vehicle = "Car",
                      .owner = "Not sent",
                      .insured = "Ins",
                      .claim_number = "C1",
                      .policy_number = "P1"},
                     "M"};
  // Thirteen fields come before the table locations, GUID to EMSEstimatingPlatformCode. The upload
  // tests rely on that number when they look up a location at index 13 and up. The locations
  // follow in the order in which they were passed in.
  EXPECT_EQ(InsertEMSEstimateBody("{G}", 300, ctx, p,
                                  {{"EMSEnvelope", "L1"}, {"EMSAD1", "L2"}, {"EMSVeh", "L3"}}),
            "GUID:{G}\tFileSize:300\tAssignmentGUID:{A}\tTransactionGUID:{T}\tWorkerGUID:{W}\t"
            "WorkerTypeID:3\tPreparseVehicle:Car\tPreparseClaimNumber:C1\tPreparseInsured:Ins\t"
            "PreparseEstimateNumber:E1\tPreparseSupplementNumber:2\tPreparsePolicyNumber:P1\t"
            "EMSEstimatingPlatformCode:M\tEMSEnvelope:L1\tEMSAD1:L2\tEMSVeh:L3\t");
  EXPECT_EQ(CommitAttachmentTransactionBody("{T}"), "TransactionGUID:{T}\t");
  EXPECT_EQ(ReadAssignmentExportBody("{A}", "EMSEnvelope"), "GUID:{A}\tExportField:EMSEnvelope\t");
  EXPECT_EQ(ReadAssignmentEMSBody("{A}", "AD1"), "GUID:{A}\tExportField:AD1\t");
  EXPECT_EQ(ReadMIEBody("{M}"), "GUID:{M}\t");
}

}  // namespace
}  // namespace brisken::transfer
