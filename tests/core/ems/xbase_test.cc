/*
 * Exercises the table reader on files built byte by byte: field values, the order of calls,
 * damaged headers and memo texts. Tests write a file into a temporary folder, open it, pick a
 * record and then ask for fields, checking both the result and the reader's message. One reader is
 * reused within a test, so many cases also show that opening a file replaces whatever was open
 * before. MemoTest adds a small table whose record points at a chosen memo block.
 */
#include "core/ems/xbase.h"

#include <gtest/gtest.h>

#include "tests/core/ems/support/dbase_writer.h"
#include "tests/core/ems/support/ems_set_writer.h"
#include "tests/support/temp_dir.h"

namespace brisken::ems {
namespace {

using testing::DbfField;
using testing::DbfTable;
using testing::MemoFile;

// Six fields make a header of 225 bytes and records of 38 (one mark plus 8, 8, 8, 1, 10 and 2), so
// two records end at byte 301. The damage tests rely on these sizes. Type 'X' is there to be
// refused.
DbfTable SampleTable() {
  DbfTable t({{"CLM_NO", 'C', 8},
              {"AMOUNT", 'N', 8, 2},
              {"LOSS_DT", 'D', 8},
              {"TOTAL_LOSS", 'L', 1},
              {"NOTES", 'M', 10},
              {"ODD", 'X', 2}});
  t.AddRecord({"A123", "12.50", "20040315", "Y", "", "zz"});
  t.AddRecord({"B456", "-3", "        ", "?", "", ""}, /*deleted=*/true);
  return t;
}

class XBaseTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& name, const std::string& bytes) {
    return dir_.WriteFile(name, bytes);
  }
  // Needs an active record. It also checks the kind, so a date or logical that was converted fails
  // here even if its text would look right.
  std::string Text(const std::string& field) {
    FieldValue v;
    EXPECT_TRUE(reader_.GetFieldData(field, &v)) << field << ": " << reader_.ErrorMessage();
    EXPECT_EQ(v.kind, FieldValue::Kind::kText) << field;
    return v.text;
  }

  testing::TempDir dir_;
  clsXBASE reader_;
};

TEST_F(XBaseTest, ReadsEachFieldTypeAsStored) {
  ASSERT_TRUE(reader_.OpenFile(Write("t.ad1", SampleTable().Bytes()))) << reader_.ErrorMessage();
  EXPECT_EQ(reader_.ErrorMessage(), "OK");
  EXPECT_EQ(reader_.RecordCount(), 2);
  ASSERT_TRUE(reader_.ReadRecord(1));

  EXPECT_EQ(Text("CLM_NO"), "A123    ");  // trailing blanks kept
  EXPECT_EQ(Text("clm_no"), "A123    ");  // the request is upper-cased
  EXPECT_EQ(Text("CLM_NO\0\0\0\0XYZ"), "A123    ");
  EXPECT_EQ(Text("AMOUNT"), "   12.50");  // leading blanks kept
  FieldValue v;
  ASSERT_TRUE(reader_.GetFieldData("LOSS_DT", &v));
  EXPECT_EQ(v, FieldValue::Date(2004, 3, 15));
  ASSERT_TRUE(reader_.GetFieldData("TOTAL_LOSS", &v));
  EXPECT_EQ(v, FieldValue::Bool(true));
  EXPECT_EQ(Text("NOTES"), "");  // blank memo: no memo file needed

  // The field is found but its type is refused, which gives a different message from the unknown
  // name below.
  EXPECT_FALSE(reader_.GetFieldData("ODD", &v));
  EXPECT_EQ(reader_.ErrorMessage(), "Invalid Field Type");
  // A mere prefix of CLM_NO does not match.
  EXPECT_FALSE(reader_.GetFieldData("CLM", &v));
  EXPECT_EQ(reader_.ErrorMessage(), "Invalid Field Name");
  EXPECT_EQ(v.text, "");

  // A deleted record reads like any other.
  ASSERT_TRUE(reader_.ReadRecord(2));
  EXPECT_EQ(Text("CLM_NO"), "B456    ");
  // The blank date and the undecided flag come back as text, not as a failure.
  EXPECT_EQ(Text("LOSS_DT"), "        ");
  EXPECT_EQ(Text("TOTAL_LOSS"), "?");
}

TEST_F(XBaseTest, LongRequestIsComparedByItsFirstElevenCharacters) {
  DbfTable t({{"INSD_CO_NM", 'C', 4}, {"POLICY_NUMB", 'C', 4}});
  t.AddRecord({"ACME", "P1"});
  ASSERT_TRUE(reader_.OpenFile(Write("t.dbf", t.Bytes())));
  ASSERT_TRUE(reader_.ReadRecord(1));
  // The request is cut to "POLICY_NUMB", which fills all eleven name bytes and so has no NUL after
  // it in the file.
  EXPECT_EQ(Text("POLICY_NUMBER"), "P1  ");
}

TEST_F(XBaseTest, StoredNamesAreNotTrimmedOrUpperCased) {
  DbfTable t({{"clm_no", 'C', 4}, {"VIN ", 'C', 4}});
  t.AddRecord({"A", "B"});
  ASSERT_TRUE(reader_.OpenFile(Write("t.dbf", t.Bytes())));
  ASSERT_TRUE(reader_.ReadRecord(1));
  FieldValue v;
  // Upper-casing the request to CLM_NO makes the lower-case stored name unreachable.
  EXPECT_FALSE(reader_.GetFieldData("clm_no", &v));
  // The stored name has a trailing blank, so the two differ in length.
  EXPECT_FALSE(reader_.GetFieldData("VIN", &v));
  EXPECT_EQ(reader_.ErrorMessage(), "Invalid Field Name");
}

TEST_F(XBaseTest, DateAndLogicalValuesThatDoNotReadStayText) {
  // The date cases include a leap day that exists, 30 February, a letter among the digits and year
  // 0. Lower-case type letters behave like upper-case ones.
  struct Case {
    char type;
    std::string raw;
    FieldValue want;
  } cases[] = {
      {'D', "20040315", FieldValue::Date(2004, 3, 15)},
      {'d', "20000229", FieldValue::Date(2000, 2, 29)},
      {'D', "20040230", FieldValue::Text("20040230")},
      {'D', "2004031a", FieldValue::Text("2004031a")},
      {'D', "        ", FieldValue::Text("        ")},
      {'D', "00000101", FieldValue::Text("00000101")},
      {'L', "T", FieldValue::Bool(true)},
      {'l', "y", FieldValue::Bool(true)},
      {'L', "N", FieldValue::Bool(false)},
      {'L', "f", FieldValue::Bool(false)},
      {'L', "?", FieldValue::Text("?")},
      {'L', " ", FieldValue::Text(" ")},
  };
  for (const Case& c : cases) {
    // The field is as wide as the raw value, so the writer neither pads nor cuts it.
    DbfTable t({{"F", c.type, static_cast<uint8_t>(c.raw.size())}});
    t.AddRecord({c.raw});
    ASSERT_TRUE(reader_.OpenFile(Write("t.dbf", t.Bytes())));
    ASSERT_TRUE(reader_.ReadRecord(1));
    FieldValue v;
    // A value that does not convert is still a success; only its kind changes to text.
    EXPECT_TRUE(reader_.GetFieldData("F", &v));
    EXPECT_EQ(v, c.want) << c.type << " '" << c.raw << "' gave " << v.ToText();
  }
}

TEST_F(XBaseTest, StateRulesOfRecordsAndFields) {
  FieldValue v;
  EXPECT_FALSE(reader_.ReadRecord(1));
  EXPECT_EQ(reader_.ErrorMessage(), "File Not Open");
  EXPECT_FALSE(reader_.GetFieldData("CLM_NO", &v));
  EXPECT_EQ(reader_.ErrorMessage(), "File Not Open");

  ASSERT_TRUE(reader_.OpenFile(Write("t.dbf", SampleTable().Bytes())));
  // Opening does not select a record; ReadRecord must come first.
  EXPECT_FALSE(reader_.GetFieldData("CLM_NO", &v));
  EXPECT_EQ(reader_.ErrorMessage(), "No Active Record");
  ASSERT_TRUE(reader_.ReadRecord(2));
  // Records count from 1, so with two of them 0, -1 and 3 are all out of range.
  for (int32_t bad : {0, -1, 3}) {
    EXPECT_FALSE(reader_.ReadRecord(bad)) << bad;
    EXPECT_EQ(reader_.ErrorMessage(), "Invalid Record Number");
  }
  EXPECT_EQ(reader_.current_record(), 2);  // a failed read keeps the current record
  EXPECT_EQ(Text("CLM_NO"), "B456    ");

  // Leaves a message behind on purpose, so that the check after CloseFile can tell whether closing
  // overwrites it.
  EXPECT_FALSE(reader_.GetFieldData("NOPE", &v));
  EXPECT_TRUE(reader_.CloseFile());
  EXPECT_EQ(reader_.ErrorMessage(), "Invalid Field Name");  // closing leaves the message
  EXPECT_FALSE(reader_.IsOpen());
  EXPECT_EQ(reader_.RecordCount(), 0);
  EXPECT_FALSE(reader_.GetFieldData("CLM_NO", &v));
  EXPECT_EQ(reader_.ErrorMessage(), "File Not Open");

  // A failed open closes what was open before.
  ASSERT_TRUE(reader_.OpenFile(Write("t.dbf", SampleTable().Bytes())));
  EXPECT_FALSE(reader_.OpenFile(dir_.Sub("missing.dbf")));
  EXPECT_EQ(reader_.ErrorMessage(), "File Not Found");
  EXPECT_FALSE(reader_.IsOpen());
}

TEST_F(XBaseTest, FileExistNeedsANonEmptyFile) {
  EXPECT_TRUE(clsXBASE::FileExist(Write("a.dbf", "x")));
  EXPECT_FALSE(clsXBASE::FileExist(Write("b.dbf", "")));
  EXPECT_FALSE(clsXBASE::FileExist(dir_.Sub("c.dbf")));
  // A folder exists but is not a file to open.
  EXPECT_FALSE(clsXBASE::FileExist(dir_.path()));
  // An empty file is reported just like an absent one.
  EXPECT_FALSE(reader_.OpenFile(dir_.Sub("b.dbf")));
  EXPECT_EQ(reader_.ErrorMessage(), "File Not Found");
}

// Damage at the byte level: a valid table, one change, the exact message.
TEST_F(XBaseTest, DamagedHeadersAreRefusedWithTheirMessage) {
  DbfTable table = SampleTable();
  // Without the end byte the file is exactly 301 bytes, header plus records. Lengths from 300 to
  // 302 open, while 299 and 303 are refused.
  table.end_byte = false;
  const std::string good = table.Bytes();
  const size_t header = SampleTable().header_length();
  // Overwrites bytes in place, so the file keeps its length and a length error can only come from
  // the changed header. A count of 3, for example, asks for 225 + 3 * 38 = 339 bytes where 301
  // exist.
  auto with = [&](size_t at, std::string bytes) {
    std::string b = good;
    b.replace(at, bytes.size(), bytes);
    return b;
  };
  // The sizes are read as signed: FF FF is a record length of -1, and FE FF FF FF a count of -2.
  struct Case {
    const char* what;
    std::string bytes;
    std::string message;  // "" = opens
  } cases[] = {
      {"version 0x03", with(0, "\x03"), ""},
      {"version 0x83", with(0, "\x83"), ""},
      {"version 0x8B", with(0, "\x8B"), ""},
      {"version 0x04", with(0, "\x04"), ""},
      {"version 0x30", with(0, "\x30"), "Unsupported XBASE file format"},
      {"version 0xF5", with(0, "\xF5"), "Unsupported XBASE file format"},
      {"version 0x05", with(0, "\x05"), "Unsupported XBASE file format"},
      {"zero records", with(4, std::string(4, '\0')), "Invalid XBASE File Header"},
      {"zero header length", with(8, std::string(2, '\0')), "Invalid XBASE File Header"},
      {"zero record length", with(10, std::string(2, '\0')), "Invalid XBASE File Header"},
      {"negative record length", with(10, "\xFF\xFF"), "Invalid XBASE File Header"},
      {"negative record count", with(4, "\xFE\xFF\xFF\xFF"), "Invalid XBASE File Header"},
      {"one byte long", good + "x", ""},
      {"one byte short", good.substr(0, good.size() - 1), ""},
      {"two bytes short", good.substr(0, good.size() - 2), "Inconsistent XBASE File Length"},
      {"two bytes long", good + "xx", "Inconsistent XBASE File Length"},
      {"record count lies", with(4, "\x03"), "Inconsistent XBASE File Length"},
      {"cut inside the header", good.substr(0, 20), "READ: the table header is cut short"},
      {"no descriptor end mark", with(header - 1, " "), "READ: the field list has no end mark"},
  };
  for (const Case& c : cases) {
    std::string path = Write("t.dbf", c.bytes);
    bool opened = reader_.OpenFile(path);
    EXPECT_EQ(opened, c.message.empty()) << c.what << ": " << reader_.ErrorMessage();
    EXPECT_EQ(reader_.ErrorMessage(), c.message.empty() ? "OK" : c.message) << c.what;
    // The reader still holds the previous case's table when a file is refused, so this also shows
    // that the refusal closed it.
    EXPECT_EQ(reader_.IsOpen(), opened) << c.what;
  }
}

TEST_F(XBaseTest, DescriptorAreaWithoutEndMarkStopsAtTheEndOfTheFile) {
  // Descriptor-looking bytes up to the end of the file, whole slots or cut inside one; the header
  // sizes agree with the file length so that only the missing end mark is wrong.
  for (size_t tail : {size_t{0}, size_t{5}}) {
    std::string b(32, '\0');
    b[0] = 0x03;
    b[4] = 1;   // one record
    b[10] = 1;  // of one byte
    b += std::string(32 * 3 + tail, 'A');
    // All but the last byte counts as header, and that byte is the single record. The header is
    // 127 bytes for tail 0 and 132 for tail 5, the latter ending inside a descriptor slot.
    size_t header = b.size() - 1;
    b[8] = static_cast<char>(header & 0xFF);
    b[9] = static_cast<char>(header >> 8);
    ASSERT_FALSE(reader_.OpenFile(Write("t.dbf", b)));
    EXPECT_EQ(reader_.ErrorMessage(), "READ: the field list has no end mark") << tail;
  }
}

TEST_F(XBaseTest, FieldsReachingPastTheRecordFailCleanly) {
  DbfTable t({{"A", 'C', 4}, {"B", 'C', 4}});
  t.AddRecord({"aaaa", "bbbb"});
  std::string b = t.Bytes();
  // Offset 80 is the length byte in the second descriptor. The file still opens, because the
  // record length in the header is unchanged; the field's reach is checked when it is read, and A
  // stays readable.
  b[32 + 32 + 16] = static_cast<char>(200);  // B claims 200 bytes in a 9-byte record
  ASSERT_TRUE(reader_.OpenFile(Write("t.dbf", b))) << reader_.ErrorMessage();
  ASSERT_TRUE(reader_.ReadRecord(1));
  EXPECT_EQ(Text("A"), "aaaa");
  FieldValue v;
  EXPECT_FALSE(reader_.GetFieldData("B", &v));
  EXPECT_EQ(reader_.ErrorMessage(), "GETFIELD: the field lies outside the record");
}

class MemoTest : public XBaseTest {
 protected:
  // A table "t.ad1" whose one record points at block; the memo file is written as given.
  void Open(const std::string& block, const std::string& memo_bytes,
            const std::string& memo_name = "t.dbt") {
    // Empty memo_bytes means no memo file is written. One left by an earlier call in the same test
    // would still be there.
    DbfTable t({{"ID", 'C', 2}, {"NOTES", 'M', 10}});
    t.AddRecord({"1", block});
    if (!memo_bytes.empty()) Write(memo_name, memo_bytes);
    ASSERT_TRUE(reader_.OpenFile(Write("t.ad1", t.Bytes())));
    ASSERT_TRUE(reader_.ReadRecord(1));
  }
  std::string Memo() { return Text("NOTES"); }
  void ExpectFailure(const std::string& message) {
    FieldValue v;
    EXPECT_FALSE(reader_.GetFieldData("NOTES", &v));
    EXPECT_EQ(reader_.ErrorMessage(), message);
    EXPECT_EQ(v.text, "");
  }
};

TEST_F(MemoTest, ReadsDbase3AndDbase4Texts) {
  for (auto style : {MemoFile::Style::kDb3, MemoFile::Style::kDb4}) {
    // The 64 applies to dBASE IV alone, since the writer uses 512 for dBASE III. The long text
    // starts at block 2 in both, and "last" follows at block 5 in dBASE III and at block 26 in
    // dBASE IV.
    MemoFile memo(style, 64);
    memo.Add("first");
    std::string long_text(1500, 'x');
    // A dBASE III text ends at two marks in a row, and dBASE IV goes by the stored length, so one
    // mark must not cut either.
    long_text[700] = '\x1A';  // a lone end mark is text
    int64_t block = memo.Add(long_text);
    int64_t last = memo.Add("last");
    Open(std::to_string(block), memo.Bytes());
    EXPECT_EQ(Memo(), long_text);
    Open(std::to_string(last) + ".4", memo.Bytes());  // rounded to a whole block
    EXPECT_EQ(Memo(), "last");
  }
}

TEST_F(MemoTest, Dbase3EndMarkAcrossTwoChunksEndsTheText) {
  MemoFile memo(MemoFile::Style::kDb3);
  // The first end mark is byte 512 and the second byte 513, so a search within single chunks would
  // miss the pair and run on into the padding and the next memo.
  std::string text(511, 'a');  // the pair straddles the first 512-byte chunk
  int64_t block = memo.Add(text);
  memo.Add("next memo");
  Open(std::to_string(block), memo.Bytes());
  EXPECT_EQ(Memo(), text);
}

TEST_F(MemoTest, TextsWithoutAnEndStopAtTheEndOfTheFile) {
  std::string db3(512, '\0');
  db3[16] = 0x03;
  // 700 bytes without an end mark, and not a whole number of blocks.
  Open("1", db3 + std::string(700, 'q'));
  EXPECT_EQ(Memo(), std::string(700, 'q'));

  std::string db4(512, '\0');
  db4[16] = 0x00;
  // The length field says 65535, yet five bytes follow; the text is what the file holds.
  std::string block = std::string("\xFF\xFF\x08\x00", 4) + std::string("\xFF\xFF\x00\x00", 4);
  Open("1", db4 + block + "short");
  EXPECT_EQ(Memo(), "short");

  std::string empty_block = std::string("\xFF\xFF\x08\x00", 4) + std::string("\x00\x00\x00\x80", 4);
  Open("1", db4 + empty_block);  // negative length: empty text
  EXPECT_EQ(Memo(), "");
}

TEST_F(MemoTest, DamagedMemoFilesGiveTheirMessages) {
  // One header block and one text block of 512 bytes each, so block 1 starts at offset 512.
  MemoFile good(MemoFile::Style::kDb4);
  good.Add("text");
  std::string bytes = good.Bytes();

  // Must come first, as the later calls leave a memo file in the folder.
  Open("1", "");
  ExpectFailure("DBT File Not Found");

  std::string bad_version = bytes;
  bad_version[16] = 0x05;
  Open("1", bad_version);
  ExpectFailure("Unsupported XBASE DBT version");

  std::string bad_signature = bytes;
  // Breaks the first of the four signature bytes of block 1.
  bad_signature[512] = 0x00;
  Open("1", bad_signature);
  ExpectFailure("Invalid memo field signature");

  Open("2", bytes);  // the file holds blocks 0 and 1 only
  ExpectFailure("Inconsistent DBF File Size");
  // The field is ten wide, so ten of the eleven nines are stored, which is still more than 32 bits
  // can hold.
  Open("99999999999", bytes);
  ExpectFailure("Inconsistent DBF File Size");
  Open("-1", bytes);
  ExpectFailure("READ DBT: negative memo block number");

  // Ten bytes end before the version byte at offset 16.
  Open("1", bytes.substr(0, 10));
  ExpectFailure("READ DBT: the memo file ends inside its header");
  // Leaves three of the eight bytes in front of the text.
  Open("1", bytes.substr(0, 515));
  ExpectFailure("READ DBT: the memo file ends inside a block header");
}

TEST_F(MemoTest, MemoFileIsFoundWhateverItsLetterCase) {
  MemoFile memo(MemoFile::Style::kDb3);
  int64_t block = memo.Add("upper-case set");
  DbfTable t({{"NOTES", 'M', 10}});
  t.AddRecord({std::to_string(block)});
  // The memo file's name differs from the table's in both the letter and the extension's case.
  Write("12345a.dbt", memo.Bytes());
  ASSERT_TRUE(reader_.OpenFile(Write("12345A.AD1", t.Bytes())));
  ASSERT_TRUE(reader_.ReadRecord(1));
  EXPECT_EQ(Text("NOTES"), "upper-case set");

  // Mixed case cannot be found by trying an all-upper and an all-lower name; the match has to
  // ignore case.
  Write("Mixed.Dbt", memo.Bytes());
  ASSERT_TRUE(reader_.OpenFile(Write("MIXED.veh", t.Bytes())));
  ASSERT_TRUE(reader_.ReadRecord(1));
  EXPECT_EQ(Text("NOTES"), "upper-case set");
}

}  // namespace
}  // namespace brisken::ems
