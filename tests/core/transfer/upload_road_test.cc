// The upload road end to end: the transfer window driven through IO, posting over real HTTP to the
// reference server, with faults from the server or the scripted poster.
#include <gtest/gtest.h>

#include <fstream>

#include "core/config/session.h"
#include "core/ems/ems_file_types.h"
#include "core/ems/estimate_reader.h"
#include "core/transfer/reply_reader.h"
#include "core/transfer/transfer_texts.h"
#include "platform/fs.h"
#include "tests/core/ems/support/ems_set_writer.h"
#include "tests/core/transfer/engine_fixture.h"

namespace brisken::transfer {
namespace {

using platform::MsgAnswer;
using testing::ReadFileBytes;

// The status events of a whole run, each as status, slash, message. Comparing the full list also
// catches an extra or repeated event.
const std::vector<std::string> kDone = {"BUSY/Save Collected Information", "COMPLETE/No Errors"};
const std::vector<std::string> kFailed = {"BUSY/Save Collected Information",
                                          "ERROR/Error Occurred"};

// Repeatable test content that holds NULs, TABs and every other byte value once it is 256 bytes
// long, since 131 is odd. Seed 1 starts 1, 132, 7 (263 less 256). Two seeds below 256 differ at
// every position, so a file rewritten with a new seed shares no byte with the old one at the same
// place.
std::string Bytes(size_t n, int seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + seed) % 256);
  return s;
}

class UploadRoadTest : public EngineTest {
 protected:
  // The name also serves as the caption, and the content is made with seed 1, so a test can
  // rebuild what should be stored with Bytes(size, 1).
  void AddPhoto(const std::string& name, size_t size) {
    state_.lists.AddListEntry(ListKind::kPhotos, dir_.WriteFile(name, Bytes(size, 1)), name);
  }
  // Sha256 of every stored file by location.
  std::map<std::string, std::string> StoredShas(const nlohmann::json& tx) {
    std::map<std::string, std::string> out;
    // The value kept is the content of the stored file, read back from disk, so tests compare it
    // directly with the source's bytes.
    for (const auto& f : tx["files"]) out[f["location"]] = ReadFileBytes(f["path"]);
    return out;
  }
  // Overwrites path from its first byte without making a new file, as an editor saving in place.
  static void RewriteInPlace(const std::string& path, const std::string& bytes) {
    // Opening for both reading and writing neither creates nor truncates the file. New content
    // shorter than the old would leave the old tail behind, so callers pass at least as many bytes
    // as the file has.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // Calls change after each post of a file or chunk, until change returns false.
  void AfterEachFilePost(const std::function<bool()>& change) {
    // The hook runs on every pump, so it remembers how many posts it has seen and acts only when
    // that number has grown. It then looks at the newest page alone. Because change may refer to
    // locals of the test, tests that use this clear on_pump once the run is over.
    env_.on_pump = [this, change, seen = size_t{0}]() mutable {
      const std::vector<std::string> pages = poster_->Pages();
      if (pages.size() == seen) return;
      seen = pages.size();
      if (pages.back() == "WriteFile.asp" || pages.back() == "AppendToFile.asp") {
        if (!change()) env_.on_pump = nullptr;
      }
    };
  }
  std::string Field(const nlohmann::json& item, const std::string& key) {
    // The fields are name and value pairs in the order they were sent. The first match wins, and a
    // missing field gives "", just like an empty one.
    for (const auto& f : item["fields"])
      if (f[0] == key) return f[1];
    return "";
  }
};

// Begin and commit are steps of their own, so an upload of nothing still has two. Reading the
// assignment comes before the first step and is not counted.
TEST_F(UploadRoadTest, EmptyListsSendBeginAndCommitOnly) {
  StartServer();
  EXPECT_EQ(RunUpload(), kDone);
  EXPECT_EQ(poster_->Pages(),
            (std::vector<std::string>{"ReadAssignment.asp", "BeginAttachmentTransaction.asp",
                                      "CommitAttachmentTransaction.asp"}));
  EXPECT_EQ(watch_->messages,
            (std::vector<std::string>{"Connected to Server!", "Uploading Step 1 of 2",
                                      "Uploading Step 2 of 2"}));
  // Fixed points, and the bar the poster's progress moves: begin at 5, commit at 1 of 2 bytes.
  EXPECT_EQ(watch_->percents, (std::vector<int16_t>{2, 3, 5, 5, 5, 50, 50, 100}));
  EXPECT_EQ(engine_->claim_number_label(), "Claim #: CLM-1");
  EXPECT_EQ(engine_->policy_number_label(), "Policy #: POL-9");
  EXPECT_EQ(engine_->ins_co_label(), "Insurance Co: Acme Mutual");
  EXPECT_TRUE(engine_->claim_labels_visible());
  EXPECT_FALSE(engine_->cancel_visible());
  EXPECT_EQ(FirstTransaction()["state"], "committed");
  EXPECT_TRUE(ui_.boxes.empty());
  EXPECT_FALSE(ui_.IsWindowLoaded(text::kWindowName));
  EXPECT_EQ(state_.transfer.window, nullptr);
}

// One entry of each kind, with two photos. An 80000-byte file goes as one write and two appends,
// so a chunk holds fewer than 40000 bytes; the 70000-byte document and the 40000-byte photo
// therefore have to be put together again on the server from several posts.
TEST_F(UploadRoadTest, SevenStepsInOrderWithFilesStoredByteForByte) {
  StartServer();
  const std::string pdf = dir_.WriteFile("doc.pdf", Bytes(70000, 2));
  state_.lists.AddListEntry(ListKind::kPrintDocs, pdf, "Printed estimate");
  AddPhoto("front.jpg", 40000);
  AddPhoto("rear.jpg", 32768);
  const std::string notes = dir_.WriteFile("notes.txt", "shop notes");
  state_.lists.AddListEntry(ListKind::kFiles, notes, "Notes");
  // With the tax tier table left out the estimate has five files, the number the checks below
  // count on.
  const std::string env_path = testing::EmsSetWriter(dir_.Sub("ems"), "12345")
                                   .Set(testing::EmsTable::kEnvelope, "EST_SYSTEM", "A")
                                   .omit(testing::EmsTable::kTaxTier)
                                   .Write();
  EstimateSummary estimate;
  std::string why;
  ASSERT_TRUE(ems::ReadEstimateSummary(state_.ems, env_path, &estimate, &why)) << why;
  state_.lists.AddListEntry(estimate);

  EXPECT_EQ(RunUpload(), kDone);
  ASSERT_EQ(engine_->StepCount(), 7);
  const std::vector<UploadStep>& steps = engine_->steps();
  std::vector<int> kinds;
  for (const UploadStep& s : steps) kinds.push_back(s.kind);
  // The kinds are 0 begin, 3 print document, 1 image, 2 attachment, 4 estimate and 5 commit. The
  // estimate is therefore at index 5 of the steps, but at index 4 of the transaction's items,
  // where begin has no entry.
  EXPECT_EQ(kinds, (std::vector<int>{0, 3, 1, 1, 2, 4, 5}));
  const size_t estimate_files = steps[5].estimate.files.size();
  ASSERT_EQ(estimate_files, 5u);

  nlohmann::json tx = FirstTransaction();
  EXPECT_EQ(tx["state"], "committed");
  ASSERT_EQ(tx["items"].size(), 5u);
  std::vector<std::string> item_kinds;
  for (const auto& item : tx["items"]) item_kinds.push_back(item["kind"]);
  EXPECT_EQ(item_kinds,
            (std::vector<std::string>{"printdoc", "image", "image", "attachment", "estimate"}));
  std::map<std::string, std::string> stored = StoredShas(tx);
  EXPECT_EQ(stored[Field(tx["items"][0], "Location")], ReadFileBytes(pdf));
  EXPECT_EQ(stored[Field(tx["items"][1], "Location")], Bytes(40000, 1));
  EXPECT_EQ(Field(tx["items"][1], "Caption"), "front.jpg");
  EXPECT_EQ(Field(tx["items"][3], "FileName"), "notes.txt");
  EXPECT_EQ(Field(tx["items"][4], "PreparseClaimNumber"), estimate.claim_number);

  // The estimate: five transfers, then one record naming each file's location by its table.
  const nlohmann::json& record = tx["items"][4]["fields"];
  // Thirteen fields of the record itself, then one for each file: 18 here.
  ASSERT_EQ(record.size(), 13u + estimate_files);
  for (size_t j = 0; j < estimate_files; ++j) {
    const EstimateFile& file = steps[5].estimate.files[j];
    // The field's name comes from the file-type table, with the file's type as the index, and its
    // value is the location the server gave that file. Looking up the stored bytes by that value
    // proves that name, location and content belong together.
    EXPECT_EQ(record[13 + j][0], state_.ems.file_types[static_cast<size_t>(file.type)].table_name);
    EXPECT_EQ(stored[record[13 + j][1]], ReadFileBytes(file.path)) << file.path;
  }
  // Counting only the first write of a file gives one per file, however many appends follow it.
  // The names of estimate files contain "_EMS", which keeps the photos and documents out of the
  // count.
  int estimate_writes = 0;
  for (const auto& p : poster_->posts)
    if (p.page == kWriteFilePage &&
        FieldValue(p.body, "FileName").find("_EMS") != std::string::npos)
      ++estimate_writes;
  EXPECT_EQ(estimate_writes, 5);
  EXPECT_EQ(watch_->percents.back(), 100);
  EXPECT_EQ(state_.lists.Count(ListKind::kPhotos), 0);  // IO is gone; it emptied the lists
}

// The photo makes a third step between begin and commit, yet neither a file post nor an
// InsertImage record goes out for it.
TEST_F(UploadRoadTest, AnEmptyPhotoIsCountedButSendsNothing) {
  StartServer();
  AddPhoto("empty.jpg", 0);
  EXPECT_EQ(RunUpload(), kDone);
  EXPECT_EQ(engine_->StepCount(), 3);
  EXPECT_EQ(poster_->Pages(),
            (std::vector<std::string>{"ReadAssignment.asp", "BeginAttachmentTransaction.asp",
                                      "CommitAttachmentTransaction.asp"}));
}

// Each fault names a page, which request to it fails, and the message. Requests 1 and 2 are the
// first try and the silent retry, and then the first question comes. After Yes, request 3 fails
// and the second question comes at once, with no silent retry this time. After the second Yes,
// request 4 succeeds, and the transaction holds the image once.
TEST_F(UploadRoadTest, AFailingStepIsRetriedOnceThenResumedOnlyWhenTheUserSaysYes) {
  StartServer({"--fault", "InsertImage.asp:1:fail:Disk full", "--fault",
               "InsertImage.asp:2:fail:Disk full", "--fault", "InsertImage.asp:3:fail:Still full"});
  AddPhoto("front.jpg", 100);
  ui_.QueueAnswer(MsgAnswer::kYes);
  ui_.QueueAnswer(MsgAnswer::kYes);
  EXPECT_EQ(RunUpload(), kDone);
  ASSERT_EQ(ui_.boxes.size(), 2u);
  EXPECT_EQ(ui_.boxes[0].title, "Failure occurred uploading data");
  EXPECT_EQ(ui_.boxes[0].buttons, platform::MsgButtons::kYesNo);
  EXPECT_EQ(ui_.boxes[0].text,
            "Uploading Information\r\n\r\nAction: Uploading Image\r\nDisk full\r\n\r\n"
            "Failure #1\r\nDo you want to resume sending?");
  EXPECT_EQ(ui_.boxes[1].text,
            "Uploading Information\r\n\r\nAction: Uploading Image\r\nStill full\r\n\r\n"
            "Failure #2\r\nDo you want to resume sending?");
  nlohmann::json tx = FirstTransaction();
  EXPECT_EQ(tx["state"], "committed");
  EXPECT_EQ(tx["items"].size(), 1u);
}

// Two faults are needed because the silent retry would carry a single one. After No nothing closes
// the transaction on the server, so it stays open there, and no further box follows the question.
TEST_F(UploadRoadTest, NoToTheResumeQuestionStopsWithTheTransactionOpen) {
  StartServer({"--fault", "WriteFile.asp:1:fail:Quota", "--fault", "WriteFile.asp:2:fail:Quota"});
  AddPhoto("front.jpg", 100);
  ui_.QueueAnswer(MsgAnswer::kNo);
  EXPECT_EQ(RunUpload(), kFailed);
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].text,
            "Uploading Information\r\n\r\nAction: Uploading Image\r\nError: Quota\r\n\r\n\r\n"
            "Failure #1\r\nDo you want to resume sending?");
  EXPECT_EQ(engine_->failure_detail(), "Uploading Image: Quota");
  EXPECT_EQ(FirstTransaction()["state"], "open");
  EXPECT_EQ(engine_->transfer_command(), TransferCommand::kError);
}

// A lost reply leaves the client unsure whether the server took the chunk. Here it did, so sending
// only that chunk again would store it twice. A new WriteFile gives a file that is whole, and the
// record must name that one and not the abandoned first.
TEST_F(UploadRoadTest, ALostAppendReplyStartsTheFileOverSoTheRecordNamesAWholeFile) {
  StartServer();
  AddPhoto("front.jpg", 80000);  // a write and two appends
  // Posts: ReadAssignment, Begin, WriteFile, AppendToFile <- the server appends, the reply is lost.
  poster_->DropReply(4);
  EXPECT_EQ(RunUpload(), kDone);
  EXPECT_TRUE(ui_.boxes.empty());  // the silent retry carried it
  nlohmann::json tx = FirstTransaction();
  ASSERT_EQ(tx["items"].size(), 1u);
  const std::string location = Field(tx["items"][0], "Location");
  EXPECT_EQ(StoredShas(tx)[location], Bytes(80000, 1));
}

// When the file starts over, the bytes already counted for it have to be taken back. Otherwise the
// write and the first append would count twice and BytesDone would end above the total.
TEST_F(UploadRoadTest, AFileSentAgainCountsItsBytesOnce) {
  StartServer({"--fault", "AppendToFile.asp:2:fail:Busy"});
  AddPhoto("front.jpg", 80000);  // a write and two appends, the second refused once
  EXPECT_EQ(RunUpload(), kDone);
  EXPECT_TRUE(ui_.boxes.empty());  // the silent retry carried it
  EXPECT_EQ(engine_->BytesDone(), engine_->TotalBytes());
}

// With one photo the steps are begin, image and commit. A press during step 2 is answered once the
// image is done: Yes leaves the transaction open, No goes on to the commit. A press during step 3
// brings no question, because the commit has then been made and there is nothing left to cancel.
TEST_F(UploadRoadTest, CancelIsAskedAfterTheCurrentStepAndNeverAfterTheLast) {
  struct Case {
    std::string press_at;
    MsgAnswer answer;
    std::vector<std::string> events;
    size_t boxes;
    std::string state;
  } cases[] = {
      {"Uploading Step 2 of 3", MsgAnswer::kYes, kFailed, 1, "open"},
      {"Uploading Step 2 of 3", MsgAnswer::kNo, kDone, 1, "committed"},
      {"Uploading Step 3 of 3", MsgAnswer::kYes, kDone, 0, "committed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.press_at);
    // The cases share one fixture, so the boxes of the case before must go. The new server gives
    // each case a first transaction of its own.
    ui_.boxes.clear();
    StartServer();
    AddPhoto("front.jpg", 100);
    ui_.QueueAnswer(c.answer);
    // The button is pressed from inside the message callback, which puts the click in the middle
    // of the run at a known step. The hook has to be set before RunUpload starts.
    before_run_ = [&](EngineWatch& watch) {
      watch.on_message = [&](const std::string& m) {
        if (m == c.press_at) {
          engine_->CancelClicked();
          EXPECT_TRUE(engine_->cancel_label_visible());
          // The count is 0 before QueryClose and 1 after the run, so the one refusal comes from
          // this call and the engine does not try to close itself in between.
          EXPECT_EQ(watch.close_refusals, 0);
          EXPECT_FALSE(engine_->QueryClose());  // a run refuses to close
        }
      };
    };
    EXPECT_EQ(RunUpload(), c.events);
    ASSERT_EQ(ui_.boxes.size(), c.boxes);
    if (c.boxes > 0) {
      EXPECT_EQ(ui_.boxes[0].text, "Are you sure?");
      EXPECT_EQ(ui_.boxes[0].title, "Cancel Upload");
    }
    EXPECT_EQ(FirstTransaction()["state"], c.state);
    EXPECT_EQ(watch_->close_refusals, 1);
  }
}

// A refused assignment is final: one post, no retry and no resume question, just a critical box
// with the server's reason. No transaction has been opened, so none is left behind.
TEST_F(UploadRoadTest, AnUnknownAssignmentStopsBeforeTheTransaction) {
  StartServer();
  EXPECT_EQ(Run([&](automation::IO& io) {
              io.MoveFilesToServer(automation::Variant::Text("{nobody}"),
                                   automation::Variant::Text("{W}"), automation::Variant::Text("7"),
                                   automation::Variant::Text(server_->server_name()));
            }),
            kFailed);
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_EQ(ui_.boxes[0].title, "Error Encountered!");
  EXPECT_EQ(ui_.boxes[0].text, "Read Error: Assignment not found: {nobody}");
  EXPECT_EQ(ui_.boxes[0].icon, platform::MsgIcon::kCritical);
  EXPECT_EQ(engine_->failure_detail(), "Read Error: Assignment not found: {nobody}");
  EXPECT_EQ(poster_->Pages(), std::vector<std::string>{"ReadAssignment.asp"});
}

// A TAB ends a field in a request body, so a raw one in the name would cut FileName short and turn
// the rest into a field of its own. Only the name that is sent changes; the file is still opened
// under its real name, as the stored text shows.
TEST_F(UploadRoadTest, AControlCharacterInAFileNameTravelsAsAnUnderscore) {
  StartServer();
  const std::string path = dir_.WriteFile("a\tb\x01.txt", "text");
  state_.lists.AddListEntry(ListKind::kFiles, path, "Odd name");
  EXPECT_EQ(RunUpload(), kDone);
  nlohmann::json tx = FirstTransaction();
  ASSERT_EQ(tx["items"].size(), 1u);
  EXPECT_EQ(Field(tx["items"][0], "FileName"), "a_b_.txt");
  EXPECT_EQ(Field(tx["items"][0], "Description"), "Odd name");
  EXPECT_EQ(StoredShas(tx)[Field(tx["items"][0], "Location")], "text");
}

// A source rewritten in place or grown while it goes up is sent again from its first byte, and the
// record names the size that was sent.
TEST_F(UploadRoadTest, AFileChangedWhileItIsSentIsSentAgainFromTheStart) {
  // The first case keeps the size at 100000 bytes, so a comparison of sizes alone would miss the
  // change. In the second, FileSize has to become 150000 and not stay at the size read when the
  // upload began.
  struct Case {
    const char* name;
    std::string after;
  } cases[] = {
      {"rewritten at the same size", Bytes(100000, 7)},
      {"grown", Bytes(150000, 9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartServer();
    const std::string path = dir_.WriteFile("notes.bin", Bytes(100000, 1));
    state_.lists.AddListEntry(ListKind::kFiles, path, "Notes");
    AfterEachFilePost([&] {
      RewriteInPlace(path, c.after);
      // Returning false limits this to one change, so the second attempt meets a file that holds
      // still.
      return false;
    });
    EXPECT_EQ(RunUpload(), kDone);
    env_.on_pump = nullptr;
    nlohmann::json tx = FirstTransaction();
    ASSERT_EQ(tx["items"].size(), 1u);
    // A plain comparison inside EXPECT_TRUE keeps a failure from printing two files of 100000
    // bytes or more.
    EXPECT_TRUE(StoredShas(tx)[Field(tx["items"][0], "Location")] == c.after)
        << "the stored file is not the file as it is now";
    EXPECT_EQ(Field(tx["items"][0], "FileSize"), std::to_string(c.after.size()));
  }
}

// The file changes after every post, so the silent retry fails as well and the user is asked. The
// answer No ends the run, and no record is made for a file that was never sent whole.
TEST_F(UploadRoadTest, AFileThatKeepsChangingFailsNamingIt) {
  StartServer();
  const std::string path = dir_.WriteFile("live.bin", Bytes(70000, 1));
  state_.lists.AddListEntry(ListKind::kFiles, path, "Live");
  int round = 0;
  AfterEachFilePost([&] {
    // The seeds run 2, 3, 4 and so on, never the original 1, so each rewrite really changes the
    // bytes while the size stays the same.
    RewriteInPlace(path, Bytes(70000, ++round + 1));
    return true;
  });
  ui_.QueueAnswer(MsgAnswer::kNo);
  EXPECT_EQ(RunUpload(), kFailed);
  env_.on_pump = nullptr;
  ASSERT_EQ(ui_.boxes.size(), 1u);
  EXPECT_NE(ui_.boxes[0].text.find(path + " changed while it was being sent"), std::string::npos)
      << ui_.boxes[0].text;
  EXPECT_TRUE(FirstTransaction()["items"].empty());
}

// An estimate re-saved by the estimating system while the photos go is sent as it is when its own
// step starts: the header fields and the tables agree.
TEST_F(UploadRoadTest, AnEstimateResavedBeforeItsStepIsSentAsItIsThen) {
  StartServer();
  AddPhoto("front.jpg", 40000);
  const std::string folder = dir_.Sub("ems");
  // Writes the whole set again under the same names with another claim number, so the list entry
  // made earlier still points at the files but holds an outdated header.
  auto write = [&](const std::string& claim) {
    return testing::EmsSetWriter(folder, "12345")
        .Set(testing::EmsTable::kAdmin1, "CLM_NO", claim)
        .Write();
  };
  const std::string env_path = write("OLD-1");
  ems::EstimateSummary estimate;
  std::string why;
  ASSERT_TRUE(ems::ReadEstimateSummary(state_.ems, env_path, &estimate, &why)) << why;
  state_.lists.AddListEntry(estimate);
  // The photo's step comes before the estimate's, so the set is replaced after the entry was
  // listed and before its own step begins.
  AfterEachFilePost([&] {
    write("NEW-2");
    return false;
  });
  EXPECT_EQ(RunUpload(), kDone);
  env_.on_pump = nullptr;
  nlohmann::json tx = FirstTransaction();
  ASSERT_EQ(tx["items"].size(), 2u);
  // The table pads the value with blanks. Six characters with the blank at the end show that the
  // claim number is NEW-2 and nothing longer.
  EXPECT_EQ(Field(tx["items"][1], "PreparseClaimNumber").substr(0, 6), "NEW-2 ");
  const std::map<std::string, std::string> stored = StoredShas(tx);
  for (const auto& f : tx["items"][1]["fields"]) {
    if (f[0] == "EMSAdministration1") {
      EXPECT_TRUE(stored.at(f[1]) == ReadFileBytes(folder + "/12345.ad1"));
    }
  }
}

// A page that creates IO while an upload runs leaves the file-type tables the upload reads in
// place.
TEST_F(UploadRoadTest, AnIOCreatedDuringAnUploadLeavesTheTablesInPlace) {
  StartServer();
  const std::string env_path = testing::EmsSetWriter(dir_.Sub("ems"), "12345").Write();
  ems::EstimateSummary estimate;
  std::string why;
  ASSERT_TRUE(ems::ReadEstimateSummary(state_.ems, env_path, &estimate, &why)) << why;
  state_.lists.AddListEntry(estimate);
  // The address is kept, not a copy: a table rebuilt with equal content would still leave the
  // running upload with a pointer to freed memory, and only a changed address shows that.
  const ems::EmsFileType* tables = &state_.ems.file_types[0];
  // A second IO is created and destroyed after every file post, so both its constructor and its
  // destructor run while the estimate is being read.
  AfterEachFilePost([&] {
    automation::IO second_tab(state_);
    return true;
  });
  EXPECT_EQ(RunUpload(), kDone);
  env_.on_pump = nullptr;
  EXPECT_EQ(&state_.ems.file_types[0], tables);
  nlohmann::json tx = FirstTransaction();
  ASSERT_EQ(tx["items"].size(), 1u);
  // The record names each file's location by its table, after thirteen fields of its own.
  const nlohmann::json& record = tx["items"][0]["fields"];
  // Step 0 is begin, so with nothing else listed the estimate is step 1.
  const std::vector<ems::EstimateFile>& files = engine_->steps()[1].estimate.files;
  ASSERT_EQ(record.size(), 13u + files.size());
  for (size_t j = 0; j < files.size(); ++j) {
    EXPECT_EQ(record[13 + j][0],
              ems::EmsFileTypes()[static_cast<size_t>(files[j].type)].table_name);
  }
}

// The chunk file takes the source's extension, but never so much of it that its name is too long.
TEST_F(UploadRoadTest, AVeryLongExtensionStillMakesAChunkFile) {
  // The source's name is 2 + 250 = 252 bytes and fits the usual limit of 255. "Chunk." with the
  // full extension would be 256 and could not be created, so the extension has to be shortened.
  // The 40000 bytes need more than one chunk.
  StartServer();
  const std::string path = dir_.WriteFile("a." + std::string(250, 'x'), Bytes(40000, 3));
  state_.lists.AddListEntry(ListKind::kFiles, path, "Long");
  EXPECT_EQ(RunUpload(), kDone);
  nlohmann::json tx = FirstTransaction();
  ASSERT_EQ(tx["items"].size(), 1u);
  EXPECT_TRUE(StoredShas(tx)[Field(tx["items"][0], "Location")] == Bytes(40000, 3));
}

// A Commit whose reply is lost on the way is sent again, more than once, before the step counts as
// failed: the server answers a repeated Commit of a transaction it committed SUCCESS.
TEST_F(UploadRoadTest, ALostCommitReplyIsAskedAgainBeforeFailing) {
  // The scripted poster takes the server's place, so the address given below is never contacted.
  // It has to outlive the run, since the state keeps only a pointer to it.
  testing::ScriptedPoster canned;
  canned.Answer(kReadAssignmentPage, "Status:SUCCESS\tClaimNumber:C-1\t");
  canned.Answer(kBeginAttachmentTransactionPage, "Status:SUCCESS\tTransactionGUID:{T}\t");
  canned.Answer(kCommitAttachmentTransactionPage, "Status:SUCCESS\t");
  // Posts 1 and 2 are the assignment and begin, so 3 and 4 are the first two commits. The third
  // commit, post 5, gets its answer, and no question is shown.
  canned.DropReply(3);
  canned.DropReply(4);
  state_.transfer.poster_factory = &canned;
  EXPECT_EQ(Run([&](automation::IO& io) {
              io.MoveFilesToServer(automation::Variant::Text(kAssignment),
                                   automation::Variant::Text("{W}"), automation::Variant::Text("7"),
                                   automation::Variant::Text("127.0.0.1:9"));
            }),
            kDone);
  EXPECT_EQ(
      canned.Pages(),
      (std::vector<std::string>{
          "ReadAssignment.asp", "BeginAttachmentTransaction.asp", "CommitAttachmentTransaction.asp",
          "CommitAttachmentTransaction.asp", "CommitAttachmentTransaction.asp"}));
  EXPECT_TRUE(ui_.boxes.empty());
}

// A page reloaded during an upload calls Init again: the upload keeps the session folder it started
// in, and no later session of the process takes or empties it.
TEST_F(UploadRoadTest, AnInitDuringAnUploadLeavesTheUploadItsFolder) {
  StartServer();
  // Does what a reloaded page would cause: it opens a session and overwrites the folder and the
  // lock in the shared state. An upload that read the folder from there again would move to the
  // new one halfway through.
  const auto init = [this] {
    return config::OpenSession(&env_, state_.temp_file_location, &state_.session_folder,
                               &state_.session_lock, &state_.command_status);
  };
  ASSERT_TRUE(init());
  const std::string folder = state_.session_folder;
  AddPhoto("front.jpg", 100000);
  std::vector<std::string> later;
  AfterEachFilePost([&] {
    // Eight sessions in a row give a folder that is wrongly thought free many chances to be taken.
    // The upload still has chunks to send at this point, so it goes on using its folder
    // afterwards.
    for (int i = 0; i < 8; ++i) {
      EXPECT_TRUE(init());
      later.push_back(state_.session_folder);
    }
    return false;
  });
  EXPECT_EQ(RunUpload(), kDone);
  env_.on_pump = nullptr;
  EXPECT_EQ(engine_->session_folder(), folder);
  ASSERT_EQ(later.size(), 8u);
  for (const std::string& f : later) EXPECT_NE(f, folder);
  // The chunk file is still there after the later sessions, so none of them emptied the folder.
  EXPECT_TRUE(platform::FileSizeOf(folder + "/Chunks/Chunk.jpg").has_value());
}

// A page that goes away while its upload runs takes its IO with it, and the pages of two new
// connections make theirs and start a session: the upload still sends, to its end, everything it
// was asked to send.
TEST_F(UploadRoadTest, AnUploadOutlivesTheObjectThatStartedIt) {
  StartServer();
  // The IO is made by hand and held in a pointer because the test has to destroy it in the middle
  // of the run.
  auto first = std::make_unique<automation::IO>(state_);
  first->Init();
  AddPhoto("front.jpg", 40000);
  AddPhoto("rear.jpg", 1000);
  AddPhoto("side.jpg", 1000);
  first->MoveFilesToServer(automation::Variant::Text(kAssignment), automation::Variant::Text("{W}"),
                           automation::Variant::Text("7"),
                           automation::Variant::Text(server_->server_name()));
  // This shared pointer keeps the engine alive once the IO that opened its window is gone. The
  // upload itself starts only with Activate.
  const std::shared_ptr<TransferEngine> engine = first->transfer_window();
  ASSERT_TRUE(engine);
  std::vector<std::unique_ptr<automation::IO>> later;
  env_.on_pump = [&] {
    // The check on first makes this happen once, since the reset below leaves it empty.
    if (!first || engine->percent() < 2) return;  // the claim is read; the steps come next
    first.reset();
    for (int connection = 0; connection < 2; ++connection) {
      // The new objects are kept until the test ends, so they exist, with sessions of their own,
      // while the old upload is still sending.
      later.push_back(std::make_unique<automation::IO>(state_));
      later.back()->Init();
    }
  };
  engine->Activate();
  env_.on_pump = nullptr;
  ASSERT_EQ(later.size(), 2u);
  EXPECT_EQ(state_.lists.Count(ListKind::kPhotos), 0);  // the new pages start empty
  const nlohmann::json tx = FirstTransaction();
  EXPECT_EQ(tx["state"], "committed");
  // The shared list is empty by now, yet all three photos arrive: the upload works from what it
  // took over at its start and not from the list.
  ASSERT_EQ(tx["items"].size(), 3u);
  const std::map<std::string, std::string> stored = StoredShas(tx);
  EXPECT_EQ(stored.at(Field(tx["items"][0], "Location")), Bytes(40000, 1));
  EXPECT_EQ(Field(tx["items"][2], "Caption"), "side.jpg");
  EXPECT_TRUE(ui_.boxes.empty());
}

}  // namespace
}  // namespace brisken::transfer
