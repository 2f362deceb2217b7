// Print capture against writers as they really behave: printers and programs that write a PDF in
// pieces, pause between them, hold the file open or reopen it to append.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "core/automation/io.h"
#include "core/media/document_readiness.h"
#include "core/media/print_capture.h"
#include "tests/core/media/media_fixture.h"

namespace brisken::media {
namespace {

using namespace std::string_literals;

using platform::MsgAnswer;
using testing::Pdf;
using testing::PdfEnd;
using testing::ReadFileBytes;
using testing::SetMtime;

// A PDF in four pieces: a first revision, whole once its second piece is written, then an
// incremental update appended to it.
const std::string kPieces[] = {
    "%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\n",
    PdfEnd(),
    "2 0 obj << /Type /Annot >> endobj\n",
    "xref\n2 1\n0000000300 00000 n \ntrailer\n<< /Size 3 /Prev 9 >>\nstartxref\n420\n%%EOF\n",
};
const std::string kWhole = kPieces[0] + kPieces[1] + kPieces[2] + kPieces[3];

// Writes a document piece by piece, either holding it open all along or opening it anew to
// append each piece. Every piece dates the file at the clock's time, as a real writer would.
class PieceWriter {
 public:
  PieceWriter(std::string path, bool reopen, std::time_t* clock)
      : path_(std::move(path)), reopen_(reopen), clock_(clock) {}
  ~PieceWriter() { Finish(); }
  void Write(const std::string& piece) {
    if (fd_ < 0) fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ASSERT_GE(fd_, 0) << path_;
    ASSERT_EQ(::write(fd_, piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
    SetMtime(path_, *clock_);
    if (reopen_) Finish();
  }
  void Finish() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  std::string path_;
  bool reopen_;
  std::time_t* clock_;
  int fd_ = -1;
};

class CaptureWritersTest : public testing::CaptureTest {
 protected:
  CaptureWritersTest() {
    state.settings.record().monitor_pdf_path = 1;
    EXPECT_TRUE(StartPrintCapture(Deps(), state.initialised));
  }
  // One pulse after `seconds` more have passed.
  void PollAfter(int seconds) {
    env.now_ += seconds;
    PollPrintCapture(Deps());
  }
  int Docs() { return state.lists.Count(ListKind::kPrintDocs); }
  std::string Doc(int n) { return ReadFileBytes(state.lists.Entry(ListKind::kPrintDocs, n).path); }
};

TEST_F(CaptureWritersTest, TakesAPiecewiseDocumentOnceWholeAfterItsWriterIsDone) {
  struct Case {
    const char* where;
    bool reopen;
  } cases[] = {
      {"watch1/scan.pdf", false},    // a program saving, 3 s pauses, file held open
      {"watch1/append.pdf", true},   // a program that reopens to append each piece
      {"session/File1.pdf", false},  // printer output written slowly
      {"session/File2.pdf", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    const int before = Docs();
    const size_t boxes = ui.boxes.size();
    const std::string path = dir.Sub(c.where);
    PieceWriter writer(path, c.reopen, &env.now_);
    for (const std::string& piece : kPieces) {
      writer.Write(piece);
      for (int second = 0; second < 3; ++second) PollAfter(1);
      if (&piece != &kPieces[3]) {
        EXPECT_EQ(ui.boxes.size(), boxes) << "taken while still being written";
      }
    }
    writer.Finish();
    for (int second = 0; second < kSettleSeconds; ++second) PollAfter(1);
    ASSERT_EQ(Docs(), before + 1);
    EXPECT_EQ(Doc(Docs()), kWhole);
    EXPECT_FALSE(std::filesystem::exists(path));
    PollAfter(10);
    EXPECT_EQ(Docs(), before + 1);
    EXPECT_EQ(ui.boxes.size(), boxes + 1);
  }
}

TEST_F(CaptureWritersTest, DeclinedAndOversizedDocumentsStayWhereTheyWere) {
  state.max_k_per_pdf = 1;
  const std::string big = dir.WriteFile("watch1/big.pdf", Pdf(std::string(2000, 'x')));
  const std::string no = dir.WriteFile("watch1/no.pdf", Pdf("declined"));
  SetMtime(no, env.now_ - 100);
  SetMtime(big, env.now_ - 50);
  ui.QueueAnswer(MsgAnswer::kCancel);
  PollAfter(1);
  ASSERT_EQ(ui.boxes.size(), 2u);
  EXPECT_EQ(ui.boxes[1].text,
            "The printed document you selected to attach\r\nis larger than 1K.  This file is "
            "too\r\nlarge to be transmitted.\r\n\r\nIt was left at " +
                big);
  EXPECT_EQ(Docs(), 0);
  EXPECT_EQ(ReadFileBytes(no), Pdf("declined"));
  EXPECT_EQ(ReadFileBytes(big), Pdf(std::string(2000, 'x')));
  EXPECT_FALSE(std::filesystem::exists(Session("0.pdf")));
  PollAfter(10);
  EXPECT_EQ(ui.boxes.size(), 2u);
  // Saved again under the same name, it is a new document.
  SetMtime(no, env.now_ - 10);
  PollAfter(1);
  EXPECT_EQ(Docs(), 1);
}

TEST_F(CaptureWritersTest, TheSameFolderNamedTwiceIsWatchedOnce) {
  std::filesystem::create_directory_symlink(dir.Sub("watch1"), dir.Sub("watch2"));
  StopPrintCapture(Deps());
  ASSERT_TRUE(StartPrintCapture(Deps(), state.initialised));  // baselines of both spellings
  const std::string path = dir.Sub("watch1/a.pdf");
  PieceWriter writer(path, true, &env.now_);
  writer.Write(kPieces[0]);
  PollAfter(1);
  writer.Write(kPieces[1]);
  for (int i = 0; i < 4; ++i) PollAfter(2);
  EXPECT_EQ(ui.boxes.size(), 1u);
  ASSERT_EQ(Docs(), 1);
  EXPECT_EQ(Doc(1), kPieces[0] + kPieces[1]);
}

TEST_F(CaptureWritersTest, ABrokenDocumentIsReportedOnceAndHoldsUpNothing) {
  const std::string broken = dir.WriteFile("watch1/broken.pdf", "%PDF-1.4\ncut off here");
  SetMtime(broken, env.now_ - 30);
  ASSERT_EQ(::mkfifo(dir.Sub("watch1/pipe.pdf").c_str(), 0644),
            0);  // never opened, never waited on
  SetMtime(dir.WriteFile("watch1/good.pdf", Pdf("good")), env.now_ - 20);
  PollAfter(1);
  ASSERT_EQ(Docs(), 1);
  EXPECT_EQ(Doc(1), Pdf("good"));
  EXPECT_EQ(ui.boxes.size(), 1u);
  PollAfter(kGiveUpSeconds);
  ASSERT_EQ(ui.boxes.size(), 2u);
  EXPECT_EQ(ui.boxes[1].text, broken +
                                  " does not end like a whole PDF document.\r\nIt was not "
                                  "attached and was left where it is.");
  PollAfter(kGiveUpSeconds);
  EXPECT_EQ(ui.boxes.size(), 2u);
  EXPECT_TRUE(std::filesystem::exists(broken));
}

TEST(EndsLikeWholePdfTest, WantsAnEndMarkerAfterTheLastCrossReference) {
  struct Case {
    std::string tail;
    bool whole;
  } cases[] = {
      {"trailer\n<<>>\nstartxref\n123\n%%EOF\n", true},
      {"startxref\r\n0\r\n%%EOF", true},
      {"startxref\n123\n%%EOF\n\0\0"s, true},
      {"startxref\n123\n%%EOF\n2 0 obj <<", false},  // an update being appended
      {"startxref\n%%EOF\n", false},
      {"123\n%%EOF\n", false},
      {"%PDF-1.4\nhalf a page", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(EndsLikeWholePdf(c.tail), c.whole) << c.tail;
}

}  // namespace
}  // namespace brisken::media
