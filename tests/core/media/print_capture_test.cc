/*
 * Takes print capture through its cycle: StartPrintCapture arms it and notes a time baseline for
 * each monitored folder, PollPrintCapture looks for finished documents and asks about them, and
 * StopPrintCapture disarms it. Documents come from the session folder, where the printer writes,
 * and from the monitored folders; an accepted one ends up as a numbered PDF in the session folder
 * and in state.lists. Dropped files carry old modification times so that they count as finished.
 * The tests call the poll directly, apart from the last one, which runs the same path through
 * automation::IO and its timer.
 */
#include "core/media/print_capture.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "core/automation/io.h"
#include "core/media/win2pdf_registry.h"
#include "platform/fs.h"
#include "platform/registry.h"
#include "tests/core/media/media_fixture.h"

namespace brisken::media {
namespace {

using platform::MsgAnswer;
using testing::LocalTime;
using testing::ReadFileBytes;
using testing::SetMtime;

using testing::Pdf;

class PrintCaptureTest : public testing::CaptureTest {
 protected:
  // Has to run before StartPrintCapture, which takes its baselines when monitoring is on. Driver
  // 99 leaves only the folders to watch, while 0 keeps the default printer's output in the session
  // folder as well.
  void Monitor(int driver) {
    state.settings.record().monitor_pdf_path = 1;
    state.settings.record().pdf_driver = static_cast<int16_t>(driver);
  }
  std::string Drop(const std::string& name, const std::string& bytes, std::time_t mtime) {
    const std::string path = dir.WriteFile(name, bytes);
    SetMtime(path, mtime);
    return path;
  }
  int Docs() { return state.lists.Count(ListKind::kPrintDocs); }
  const FileEntry& Doc(int n) { return state.lists.Entry(ListKind::kPrintDocs, n); }
  // Looks only at the fixture's ui; tests that put a TickingUi in its place have to count in
  // another way. Each match adds 1, as a bool converts to int.
  int Questions() {
    int n = 0;
    for (const auto& box : ui.boxes)
      n += box.text.starts_with("Printed document was received, attach to claim? ");
    return n;
  }
  // The reference time for dropped files: far behind the test clock and well after the 2001
  // baseline of an empty folder.
  std::time_t old_ = LocalTime(2025, 6, 1, 9, 0, 0);
};

TEST_F(PrintCaptureTest, ConfirmPrintDocHoldsToTheSizeLimit) {
  // 500K means 500 * 1024 = 512000 bytes, and a file of just that size still passes. The one with
  // 512001 gets a notice and no question.
  const std::string fits = dir.WriteFile("fits.pdf", std::string(500 * 1024, 'x'));
  const std::string over = dir.WriteFile("over.pdf", std::string(500 * 1024 + 1, 'x'));

  EXPECT_FALSE(ConfirmPrintDoc(Deps(), over, "Document", true));
  ASSERT_EQ(ui.boxes.size(), 1u);
  EXPECT_EQ(ui.boxes[0].text,
            "The printed document you selected to attach\r\nis larger than 500K.  This file is "
            "too\r\nlarge to be transmitted.");
  EXPECT_EQ(ui.boxes[0].title, "Notice");
  EXPECT_TRUE(ui.boxes[0].system_modal);

  ui.QueueAnswer(MsgAnswer::kCancel);
  EXPECT_FALSE(ConfirmPrintDoc(Deps(), fits, "Document", true));
  EXPECT_EQ(Docs(), 0);
  EXPECT_EQ(ui.boxes[1].buttons, platform::MsgButtons::kOkCancel);
  EXPECT_TRUE(ui.boxes[1].system_modal);

  EXPECT_TRUE(ConfirmPrintDoc(Deps(), fits, "Document", true));
  ASSERT_EQ(Docs(), 1);
  EXPECT_EQ(Doc(1).path, fits);
  EXPECT_EQ(Doc(1).caption, "Document");
  // One of the three calls attached a document; the refused and the declined one did not move the
  // counter.
  EXPECT_EQ(state.media.print_doc_counter, 1);
}

TEST_F(PrintCaptureTest, ArmsOnlyAfterInitAndOnlyOnce) {
  state.initialised = false;
  EXPECT_FALSE(StartPrintCapture(Deps(), state.initialised));
  state.initialised = true;
  EXPECT_TRUE(StartPrintCapture(Deps(), state.initialised));
  EXPECT_FALSE(StartPrintCapture(Deps(), state.initialised));
  StopPrintCapture(Deps());
  EXPECT_FALSE(state.media.capture_on);

  // Folder monitoring without a printer re-arms every time, each time with fresh baselines.
  Monitor(99);
  EXPECT_TRUE(StartPrintCapture(Deps(), state.initialised));
  // An empty folder gets this fixed time, so a first document of any later date counts as new.
  EXPECT_EQ(state.media.folder_baseline[1], LocalTime(2001, 1, 1, 1, 0, 0));
  Drop("watch1/a.pdf", Pdf("a"), old_);
  // Succeeds again because capture_on stays false with driver 99. The new baseline moves up to
  // a.pdf, which therefore counts as already there.
  EXPECT_TRUE(StartPrintCapture(Deps(), state.initialised));
  EXPECT_EQ(state.media.folder_baseline[1], old_);
  EXPECT_FALSE(state.media.capture_on);
}

TEST_F(PrintCaptureTest, PointsThePdfPrinterAtTheSessionFolderWhileArmed) {
  const std::string registry_file = env.RegistryFile();
  platform::Registry registry(registry_file);
  state.settings.record().pdf_driver = 1;

  // Printer not installed: nothing is written, capture still arms.
  EXPECT_TRUE(StartPrintCapture(Deps(), state.initialised));
  EXPECT_FALSE(registry.KeyExists(kWin2PdfKey));
  // Needed before arming again, since a second start while armed returns false.
  StopPrintCapture(Deps());

  // The file name value is written only when the printer's key exists, so the key is made by hand
  // here.
  ASSERT_TRUE(registry.CreateKey(kWin2PdfKey));
  EXPECT_TRUE(StartPrintCapture(Deps(), state.initialised));
  EXPECT_EQ(registry.GetValue(kWin2PdfKey, "PDFFileName"), Session("File%.xdf"));

  // Its output is collected like any printer's.
  Drop("session/File1.xdf", Pdf("printed"), old_);
  PollPrintCapture(Deps());
  ASSERT_EQ(Docs(), 1);
  EXPECT_EQ(ReadFileBytes(Doc(1).path), Pdf("printed"));

  StopPrintCapture(Deps());
  EXPECT_FALSE(registry.GetValue(kWin2PdfKey, "PDFFileName").has_value());
}

TEST_F(PrintCaptureTest, TakesOneDocumentPerPulseFromTheSessionFolder) {
  PollPrintCapture(Deps());  // not armed: nothing is looked at
  ASSERT_TRUE(StartPrintCapture(Deps(), state.initialised));
  // An empty file is not a document yet.
  const std::string empty = Drop("session/File0.pdf", "", old_);
  PollPrintCapture(Deps());
  EXPECT_TRUE(ui.boxes.empty());
  std::filesystem::remove(empty);
  Drop("session/File1.pdf", Pdf("one"), old_);
  Drop("session/File2.pdf", Pdf("two"), old_);
  Drop("session/Other.pdf", Pdf("other"), old_);

  // Only names that begin with File are taken, so Other.pdf stays untouched through all the polls.
  PollPrintCapture(Deps());
  ASSERT_EQ(Docs(), 1);
  EXPECT_EQ(Doc(1).path, Session("0.pdf"));
  EXPECT_EQ(Doc(1).caption, "Document");
  EXPECT_EQ(ReadFileBytes(Session("0.pdf")), Pdf("one"));
  EXPECT_FALSE(std::filesystem::exists(Session("File1.pdf")));

  // Declined: not listed, left where the printer put it and not offered again; the next document
  // takes the same number.
  ui.QueueAnswer(MsgAnswer::kCancel);
  PollPrintCapture(Deps());
  EXPECT_EQ(Docs(), 1);
  EXPECT_EQ(ui.boxes.back().text,
            "Printed document was received, attach to claim? \r\n\r\nIf not, "
            "it stays at " +
                Session("File2.pdf"));
  EXPECT_EQ(ReadFileBytes(Session("File2.pdf")), Pdf("two"));
  EXPECT_FALSE(std::filesystem::exists(Session("1.pdf")));
  Drop("session/File3.pdf", Pdf("three"), old_);
  PollPrintCapture(Deps());
  // Three questions for File1, File2 and File3; asking again about File2 would make four.
  EXPECT_EQ(Questions(), 3);
  ASSERT_EQ(Docs(), 2);
  EXPECT_EQ(Doc(2).path, Session("1.pdf"));
  EXPECT_EQ(ReadFileBytes(Session("1.pdf")), Pdf("three"));
  EXPECT_TRUE(std::filesystem::exists(Session("Other.pdf")));
  EXPECT_TRUE(std::filesystem::exists(Session("File2.pdf")));
}

TEST_F(PrintCaptureTest, MonitoredFolderTakesOnlyWhatIsNewerThanItsBaseline) {
  Monitor(99);
  Drop("watch1/before.pdf", Pdf("before"), old_);
  ASSERT_TRUE(StartPrintCapture(Deps(), state.initialised));
  EXPECT_EQ(state.media.folder_baseline[1], old_);

  // Neither of the first two is newer than old_, as an equal time does not count. notes.txt is
  // newer but no PDF, and its time does not move the baseline either, which ends at old_ + 20.
  Drop("watch1/same-second.pdf", Pdf("same"), old_);
  Drop("watch1/copied-old.PDF", Pdf("copied"), old_ - 3600);
  Drop("watch1/new1.pdf", Pdf("new1"), old_ + 10);
  Drop("watch1/new2.pdf", Pdf("new2"), old_ + 20);
  Drop("watch1/notes.txt", "text", old_ + 30);
  // Both new ones in one pass, oldest first, one question each; the first is declined, so the
  // second gets its number.
  ui.QueueAnswer(MsgAnswer::kCancel);
  PollPrintCapture(Deps());
  EXPECT_EQ(Questions(), 2);
  ASSERT_EQ(Docs(), 1);
  EXPECT_EQ(Doc(1).path, Session("0.pdf"));
  EXPECT_EQ(ReadFileBytes(Session("0.pdf")), Pdf("new2"));
  EXPECT_EQ(state.media.folder_baseline[1], old_ + 20);
  // Taken documents leave the folder; the declined one and the others stay.
  EXPECT_FALSE(std::filesystem::exists(dir.Sub("watch1/new2.pdf")));
  EXPECT_EQ(ReadFileBytes(dir.Sub("watch1/new1.pdf")), Pdf("new1"));
  EXPECT_TRUE(std::filesystem::exists(dir.Sub("watch1/same-second.pdf")));
  EXPECT_TRUE(std::filesystem::exists(dir.Sub("watch1/copied-old.PDF")));

  // The declined new1.pdf is still in the folder, but at old_ + 10 it lies behind the baseline of
  // old_ + 20 and is not offered again.
  PollPrintCapture(Deps());
  EXPECT_EQ(Questions(), 2);

  // A missing second folder is skipped quietly; an empty one has the 2001 baseline.
  EXPECT_EQ(NewestPdfTime(dir.Sub("watch2")), LocalTime(2001, 1, 1, 1, 0, 0));
  std::filesystem::create_directories(dir.Sub("watch2"));
  // Older than the 2001 baseline, so it is not taken even though the folder is new.
  Drop("watch2/ancient.pdf", Pdf("ancient"), LocalTime(2000, 5, 5, 5, 5, 5));
  PollPrintCapture(Deps());
  EXPECT_EQ(Docs(), 1);
}

TEST_F(PrintCaptureTest, MonitoredFolderKeepsItsBaselineBelowAFileLeftForLater) {
  Monitor(99);
  ASSERT_TRUE(StartPrintCapture(Deps(), state.initialised));
  Drop("watch1/done.pdf", Pdf("done"), old_);
  const std::string busy = Drop("watch1/busy.pdf", Pdf("busy"), old_);
  // flock works between separate opens of a file even in one process, so the lock held here makes
  // the poll leave busy.pdf alone. Closing the descriptor releases it.
  int fd = ::open(busy.c_str(), O_RDONLY);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  PollPrintCapture(Deps());
  // Same second as the taken one: the baseline must not reach it yet.
  EXPECT_LT(state.media.folder_baseline[1], old_);
  ::close(fd);
  PollPrintCapture(Deps());
  ASSERT_EQ(Docs(), 2);
  EXPECT_EQ(state.media.folder_baseline[1], old_);
}

TEST_F(PrintCaptureTest, AFailedCopyLeavesTheDocumentInItsFolder) {
  Monitor(99);
  ASSERT_TRUE(StartPrintCapture(Deps(), state.initialised));
  const std::string source = Drop("watch1/a.pdf", Pdf("keep me"), old_);
  // The copy's temporary name is taken by a folder, so the copy cannot be made.
  std::filesystem::create_directories(Session("0.pdf.part"));
  PollPrintCapture(Deps());
  EXPECT_EQ(Docs(), 0);
  EXPECT_EQ(ReadFileBytes(source), Pdf("keep me"));
  std::filesystem::remove(Session("0.pdf.part"));
  // The failed attempt did not put a.pdf behind the baseline, so the next poll finds it again.
  PollPrintCapture(Deps());
  ASSERT_EQ(Docs(), 1);
  EXPECT_EQ(ReadFileBytes(Doc(1).path), Pdf("keep me"));
  EXPECT_FALSE(std::filesystem::exists(source));
}

// Answers boxes like ScriptedUi, but first runs a hook: a timer tick arriving while the box is
// open.
class TickingUi : public testing::ScriptedUi {
 public:
  std::function<void()> during_box;
  MsgAnswer ShowMessage(const platform::MessageBox& box) override {
    if (during_box) during_box();
    return ScriptedUi::ShowMessage(box);
  }
};

TEST_F(PrintCaptureTest, ATickDuringTheQuestionLeavesThePollUnderWayAlone) {
  TickingUi ticking;
  state.ui = &ticking;
  Monitor(0);
  ASSERT_TRUE(StartPrintCapture(Deps(), state.initialised));
  Drop("watch1/a.pdf", Pdf("a"), old_ + 1);
  Drop("watch1/b.pdf", Pdf("b"), old_ + 2);
  Drop("session/File1.pdf", Pdf("printed"), old_);
  int ticks = 0;
  ticking.during_box = [&] {
    ++ticks;
    PollPrintCapture(Deps());
  };
  PollPrintCapture(Deps());
  // A question asked by a nested poll would run the hook as well and push the count above 3.
  EXPECT_EQ(ticks, 3);  // one question per document, none from the ticks
  ASSERT_EQ(Docs(), 3);
  EXPECT_EQ(ReadFileBytes(Doc(1).path), Pdf("a"));
  EXPECT_EQ(ReadFileBytes(Doc(2).path), Pdf("b"));
  EXPECT_EQ(ReadFileBytes(Doc(3).path), Pdf("printed"));
  // One poll takes the folder documents first as 0 and 1, so the printed one gets number 2.
  EXPECT_EQ(Doc(3).path, Session("2.pdf"));
}

TEST_F(PrintCaptureTest, AFileThatVanishesDuringTheQuestionIsPassedOver) {
  TickingUi ticking;
  state.ui = &ticking;
  Monitor(99);
  ASSERT_TRUE(StartPrintCapture(Deps(), state.initialised));
  Drop("watch1/a.pdf", Pdf("a"), old_ + 1);
  const std::string b = Drop("watch1/b.pdf", Pdf("b"), old_ + 2);
  Drop("watch1/c.pdf", Pdf("c"), old_ + 3);
  // Runs first at the question about a.pdf, the oldest, so b.pdf is gone before its own turn. At
  // later questions remove finds no file and just returns false.
  ticking.during_box = [&] { std::filesystem::remove(b); };
  PollPrintCapture(Deps());
  ASSERT_EQ(Docs(), 2);
  EXPECT_EQ(ReadFileBytes(Doc(1).path), Pdf("a"));
  EXPECT_EQ(ReadFileBytes(Doc(2).path), Pdf("c"));
  EXPECT_EQ(state.media.folder_baseline[1], old_ + 3);
}

TEST_F(PrintCaptureTest, IOArmsCaptureAndCollectsOnItsTick) {
  state.initialised = false;
  // Cleared so that io.Init() has to provide the session folder itself.
  state.session_folder.clear();
  {
    automation::IO io(state);
    EXPECT_FALSE(io.EnablePrintCapture());  // before Init
    io.Init();
    ASSERT_TRUE(io.session_ready()) << state.command_status;
    ASSERT_TRUE(platform::Registry(env.RegistryFile()).CreateKey(kWin2PdfKey));
    state.settings.WriteSetting("PDFDriver", "1");
    EXPECT_TRUE(io.EnablePrintCapture());
    EXPECT_EQ(state.pdf_printer_name, "Varlow IT");
    const std::string printed = platform::JoinPath(state.session_folder, "File7.xdf");
    // WriteFile takes a path inside the test folder, so the folder's path and the slash after it
    // are cut off.
    dir.WriteFile(printed.substr(dir.path().size() + 1), Pdf("via tick"));
    SetMtime(printed, old_);
    io.OnTimerPulse();
    ASSERT_EQ(io.TheCountOf("PrintDocs"), 1);
    EXPECT_EQ(platform::Registry(env.RegistryFile()).GetValue(kWin2PdfKey, "PDFFileName"),
              platform::JoinPath(state.session_folder, "File%.xdf"));
    // With the helper window closed there is no tick, so nothing is collected.
    io.CleanUp();
    dir.WriteFile(printed.substr(dir.path().size() + 1), Pdf("after clean-up"));
    SetMtime(printed, old_);
    io.OnTimerPulse();
    EXPECT_EQ(io.TheCountOf("PrintDocs"), 1);
  }
  // Checked after io is gone, so that its end as well as CleanUp may have disarmed the capture.
  EXPECT_FALSE(
      platform::Registry(env.RegistryFile()).GetValue(kWin2PdfKey, "PDFFileName").has_value());
  EXPECT_FALSE(state.media.capture_on);
}

}  // namespace
}  // namespace brisken::media
