// The request sequences of the conformance check, in the order the agent sends them.
#include <algorithm>

#include "cli/conform_checks.h"
#include "core/transfer/protocol.h"
#include "core/transfer/reply_reader.h"

namespace brisken::cli::conform {

using namespace transfer;  // the page names and body builders of the agent's protocol

namespace {

constexpr size_t kChunk = 32768;  // the agent's chunk size
// The attachment is 2 * 32768 + 4464 = 70000 bytes, which makes two full chunks and a short last
// one. The photo and the document stay below one chunk.
constexpr size_t kPhotoSize = 5000, kAttachmentSize = 2 * kChunk + 4464, kPdfSize = 1200;
constexpr size_t kEnvelopeSize = 700, kAdmin1Size = 1500;

// The parts an assignment can have, one request each in a delivery.
const char* const kAssignmentParts[] = {
    "MIT201env",    "MIT201ad1", "MIT201ad2", "MIT201veh", "MIT201ad1dbt", "MIT201ad2dbt",
    "MIT201vehdbt", "ADP201env", "ADP201ad1", "ADP201ad2", "ADP201veh",    "ADP201dbt",
    "CCC201env",    "CCC201ad1", "CCC201ad2", "CCC201veh", "CCC201dbt",    "MIEassign"};

std::string Size(size_t n) { return std::to_string(n); }

}  // namespace

// Each stored file's Location, taken from the WriteFile reply, goes into the record that describes
// the file. A failed check does not stop the run, except when no transaction could be begun;
// requests that depend on a failed one are left out.
void Checker::RunUpload() {
  const std::string& a = target_.assignment;
  ExpectSuccess({"upload", kReadAssignmentPage, "the assignment is known", ReadAssignmentBody(a)},
                {});
  Answer begun;
  if (!ExpectSuccess({"upload", kBeginAttachmentTransactionPage, "begin the transaction",
                      BeginAttachmentTransactionBody()},
                     {"TransactionGUID"}, &begun)) {
    return;  // nothing else can be sent without a transaction
  }
  // The transaction identifier comes from the server's reply, while the worker identifier is made
  // up here. All records of this upload share this context.
  UploadContext ctx{a, FieldValue(begun.reply, "TransactionGUID"), NewId(), "1"};

  // A photo in one request (it fits in one chunk), then its record.
  const std::string photo_id = NewId();
  Answer written;
  const Request photo{"upload", kWriteFilePage,
                      "a " + Size(kPhotoSize) + "-byte photo in one request",
                      WriteFileBody(photo_id + ".JPG", ctx.transaction_guid, kPhotoSize),
                      MakeFile("photo.jpg", kPhotoSize)};
  // The body is empty because this request only serves the skip below; the real one cannot be
  // built before the Location is known.
  const Request image_record{"upload", kInsertImagePage, "the photo's record", ""};
  if (ExpectSuccess(photo, {"Location"}, &written)) {
    const std::string location = FieldValue(written.reply, "Location");
    // This is kept as soon as the photo is stored, not at the commit, so RunRefusals can test a
    // foreign Location even if the commit fails.
    committed_location_ = location;
    ExpectSuccess({"upload", kInsertImagePage, "the photo's record",
                   InsertImageBody(photo_id, ctx, "Front bumper", kPhotoSize, location)},
                  {});
  } else {
    Skip(image_record, "needs the Location of the photo");
  }

  // An attachment in three chunks: the first by WriteFile, the others appended.
  const std::string file_id = NewId();
  // An empty location also marks the chunk chain as broken: the remaining appends and the
  // attachment's record are then skipped.
  std::string location;
  if (ExpectSuccess({"upload", kWriteFilePage, "the first 32768 bytes of a chunked file",
                     WriteFileBody(file_id + "notes.bin", ctx.transaction_guid, kChunk),
                     MakeFile("Chunk.bin", kChunk)},
                    {"Location"}, &written)) {
    location = FieldValue(written.reply, "Location");
  }
  // At sent = 32768, 37232 bytes are left and n is 32768; at sent = 65536, n is the remaining
  // 4464; the next value, 98304, ends the loop.
  for (size_t sent = kChunk; sent < kAttachmentSize; sent += kChunk) {
    const size_t n = std::min(kChunk, kAttachmentSize - sent);
    // The request is built even when it will be skipped, so that the skip can name its page and
    // purpose. The file name is reused because one chunk is posted before the next is made.
    const Request append{
        "upload", kAppendToFilePage, "append " + Size(n) + " bytes at " + Size(sent),
        AppendToFileBody(location, ctx.transaction_guid, sent, n), MakeFile("Chunk.bin", n)};
    if (location.empty()) {
      Skip(append, "needs the Location of the first chunk");
    } else if (!ExpectSuccess(append, {})) {
      // After a failed append the stored size no longer matches the offsets that follow, so later
      // appends would fail for this reason and not their own.
      location.clear();
    }
  }
  // The record has an identifier of its own, unlike the photo and the document, whose records
  // reuse the identifier in their file name.
  const Request attachment{
      "upload", kInsertFileAttachmentPage, "the attachment's record (FileSize: the whole file)",
      InsertFileAttachmentBody(NewId(), ctx, "Shop notes", "notes.bin", kAttachmentSize, location)};
  if (location.empty()) {
    Skip(attachment, "needs the whole chunked file");
  } else {
    ExpectSuccess(attachment, {});
  }

  // A printed document.
  const std::string pdf_id = NewId();
  if (ExpectSuccess({"upload", kWriteFilePage, "a printed document",
                     WriteFileBody(pdf_id + ".PDF", ctx.transaction_guid, kPdfSize),
                     MakeFile("doc.pdf", kPdfSize)},
                    {"Location"}, &written)) {
    ExpectSuccess({"upload", kInsertPrintDocumentPage, "the document's record",
                   InsertPrintDocumentBody(pdf_id, ctx, "Repair order", kPdfSize,
                                           FieldValue(written.reply, "Location"))},
                  {});
  }

  // An estimate: each file of its set, then one record naming every file by its type.
  const std::string est_id = NewId();
  // Pairs of table name and Location, from which the estimate's record gets its file fields.
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& [table, size] : {std::pair<std::string, size_t>{"EMSEnvelope", kEnvelopeSize},
                                    {"EMSAdministration1", kAdmin1Size}}) {
    if (ExpectSuccess({"upload", kWriteFilePage, "the estimate's " + table + " file",
                       WriteFileBody(est_id + "_" + table, ctx.transaction_guid, size),
                       MakeFile(table, size)},
                      {"Location"}, &written)) {
      files.push_back({table, FieldValue(written.reply, "Location")});
    }
  }
  // Made-up claim data: the check needs filled fields, not a real estimate.
  EstimatePreparse preparse;
  preparse.fields.vehicle = "2019 FORD F-150";
  preparse.fields.claim_number = "CONFORM-CLAIM";
  preparse.fields.insured = "DOE, JANE";
  preparse.fields.estimate_id = "12345";
  preparse.fields.supplement_number = "0";
  preparse.fields.policy_number = "CONFORM-POLICY";
  preparse.platform_code = "M";
  // The size given is the sum of both files, 700 + 1500 = 2200 bytes.
  const Request estimate{
      "upload", kInsertEMSEstimatePage, "the estimate's record with one field per file",
      InsertEMSEstimateBody(est_id, kEnvelopeSize + kAdmin1Size, ctx, preparse, files)};
  // Both files must be stored, since a record naming just one would test a different request.
  if (files.size() == 2) {
    ExpectSuccess(estimate, {});
  } else {
    Skip(estimate, "needs the Location of both estimate files");
  }

  // The commit is sent even when earlier checks failed, because it is a check itself and the
  // refusals need a committed transaction.
  if (ExpectSuccess({"upload", kCommitAttachmentTransactionPage, "commit the transaction",
                     CommitAttachmentTransactionBody(ctx.transaction_guid)},
                    {})) {
    // Set on success alone: while it is empty, RunRefusals leaves out the check that writes to a
    // committed transaction.
    committed_txn_ = ctx.transaction_guid;
  }
}

// The wrong requests are kept right in their other respects where possible, so that a refusal can
// be put down to the fault under test. Some requests must succeed to set the scene, and if one of
// those that supply an identifier or Location fails, the rest is not sent. The second transaction
// is never committed here.
void Checker::RunRefusals() {
  const std::string& a = target_.assignment;
  // A fresh identifier that the server has not seen, used both as an assignment and as a
  // transaction.
  const std::string nobody = NewId();
  ExpectRefusal(
      {"refusal", kReadAssignmentPage, "an unknown assignment", ReadAssignmentBody(nobody)});
  // FileSize and the file agree at 10 bytes, which leaves the transaction as the thing to refuse.
  ExpectRefusal({"refusal", kWriteFilePage, "a file for an unknown transaction",
                 WriteFileBody(NewId() + ".JPG", nobody, 10), MakeFile("ten", 10)});
  ExpectRefusal({"refusal", kCommitAttachmentTransactionPage, "commit of an unknown transaction",
                 CommitAttachmentTransactionBody(nobody)});
  if (!committed_txn_.empty()) {
    ExpectRefusal({"refusal", kWriteFilePage, "a file for a committed transaction",
                   WriteFileBody(NewId() + ".JPG", committed_txn_, 10), MakeFile("ten", 10)});
  }

  Answer begun;
  if (!ExpectSuccess({"refusal", kBeginAttachmentTransactionPage, "a second transaction",
                      BeginAttachmentTransactionBody()},
                     {"TransactionGUID"}, &begun)) {
    return;
  }
  const UploadContext ctx{a, FieldValue(begun.reply, "TransactionGUID"), NewId(), "1"};
  const std::string txn = ctx.transaction_guid;
  // FileSize says 11 while 10 bytes follow, so a server that trusts the field without counting
  // fails here.
  ExpectRefusal({"refusal", kWriteFilePage, "FileSize: larger than the bytes sent",
                 WriteFileBody(NewId() + ".JPG", txn, 11), MakeFile("ten", 10)});
  // The poster always ends a file with 0x04; this body is sent as text, without it.
  ExpectRefusal({"refusal", kWriteFilePage, "a body without its 0x04 end",
                 WriteFileBody(NewId() + ".JPG", txn, 3) + "abc"});
  // Built field by field because WriteFileBody takes a file name and writes it. The body ends in
  // "File:" since the poster puts the file's bytes right behind it.
  ExpectRefusal(
      {"refusal", kWriteFilePage, "a field missing (no FileName)",
       Field("TransactionGUID", txn) + Field("FileSize", "10") + "File:", MakeFile("ten", 10)});

  Answer written;
  const std::string id = NewId();
  // This file must be stored: its Location and its size of 100 are the base of the append and
  // record checks below.
  if (!ExpectSuccess({"refusal", kWriteFilePage, "a 100-byte file to test appends against",
                      WriteFileBody(id + ".JPG", txn, 100), MakeFile("hundred", 100)},
                     {"Location"}, &written)) {
    return;
  }
  const std::string location = FieldValue(written.reply, "Location");
  // The 10 bytes sent match BlobSize, so the offset of 50 is what is wrong. Accepting it could
  // overwrite or misplace data.
  ExpectRefusal({"refusal", kAppendToFilePage, "CurrSize: not the stored size (50 of 100)",
                 AppendToFileBody(location, txn, 50, 10), MakeFile("ten", 10)});
  // Here the offset of 100 is right, but BlobSize says 9 for 10 bytes.
  ExpectRefusal({"refusal", kAppendToFilePage, "BlobSize: not the bytes sent",
                 AppendToFileBody(location, txn, 100, 9), MakeFile("ten", 10)});
  // The offset is the photo's true size, 5000, so the size check cannot be what refuses this; the
  // server has to compare the transaction.
  if (!committed_location_.empty()) {
    ExpectRefusal({"refusal", kAppendToFilePage, "a Location of another transaction",
                   AppendToFileBody(committed_location_, txn, kPhotoSize, 10),
                   MakeFile("ten", 10)});
  }
  // The refused appends left the file as it was: the right append still fits.
  ExpectSuccess({"refusal", kAppendToFilePage, "the right append after the refused ones",
                 AppendToFileBody(location, txn, 100, 10), MakeFile("ten", 10)},
                {});
  // The append above brought the file to 110 bytes, so 100, its size before that, is now out of
  // date.
  ExpectRefusal({"refusal", kInsertImagePage, "FileSize: not the stored file's size",
                 InsertImageBody(id, ctx, "Photo", 100, location)});
  // The values are right, including the size of 110; the assignment merely stands before GUID. The
  // next request shows the expected order.
  ExpectRefusal({"refusal", kInsertImagePage, "fields out of order (AssignmentGUID first)",
                 Field("AssignmentGUID", a) + Field("GUID", id) + Field("TransactionGUID", txn) +
                     Field("WorkerGUID", ctx.worker_guid) + Field("WorkerTypeID", "1") +
                     Field("Caption", "Photo") + Field("FileSize", "110") +
                     Field("Location", location)});
  ExpectRefusal({"refusal", kInsertImagePage, "a field missing (no Location)",
                 Field("GUID", id) + Field("AssignmentGUID", a) + Field("TransactionGUID", txn) +
                     Field("WorkerGUID", ctx.worker_guid) + Field("WorkerTypeID", "1") +
                     Field("Caption", "Photo") + Field("FileSize", "110")});
  // The Location and the size of 110 belong to a stored file, so neither gives the server a reason
  // to refuse.
  ExpectRefusal({"refusal", kInsertEMSEstimatePage, "a file field that is not an EMS table",
                 InsertEMSEstimateBody(NewId(), 110, ctx, {}, {{"EMSBogus", location}})});
}

// Needs nothing from the other two runs. The requests do not depend on one another, so all are
// sent whatever the earlier answers were.
void Checker::RunDelivery() {
  const std::string& a = target_.assignment;
  ExpectSuccess({"delivery", kReadAssignmentPage, "the assignment and its claim fields",
                 ReadAssignmentBody(a)},
                {"ClaimNumber"});
  std::string envelope;
  ExpectExport({"delivery", kReadAssignmentExportPage, "the assignment's envelope (EMSEnvelope)",
                ReadAssignmentExportBody(a, "EMSEnvelope")},
               &envelope);
  // ExpectExport accepts an export of no bytes, so a pass is turned into a failure here. This must
  // directly follow that call, because back() has to be the envelope's check.
  if (!checks_.empty() && checks_.back().outcome == Check::kPass && envelope.empty()) {
    checks_.back().outcome = Check::kFail;
    checks_.back().problem =
        "the envelope is empty: the agent then refuses the delivery (\"No EMS data exists for this "
        "assignment.\")";
  }
  // No data is taken back here, so unlike the envelope an empty part is not turned into a failure.
  for (const char* part : kAssignmentParts) {
    ExpectExport({"delivery", kReadAssignmentEMSPage, std::string("part ") + part,
                  ReadAssignmentEMSBody(a, part)});
  }
  ExpectSuccess({"delivery", kReadAssignmentBasenamePage, "the base name of the files",
                 ReadAssignmentBasenameBody(a)},
                {});
  ExpectRefusal({"delivery", kReadAssignmentExportPage, "the envelope of an unknown assignment",
                 ReadAssignmentExportBody(NewId(), "EMSEnvelope")});
  // Without a MIE identifier this check is left out and not listed as skipped. The refusal after
  // it needs no known identifier and is sent anyway.
  if (!target_.mie.empty()) {
    ExpectExport({"delivery", kReadMIEPage, "the MIE file", ReadMIEBody(target_.mie)});
  }
  ExpectRefusal({"delivery", kReadMIEPage, "an unknown MIE file", ReadMIEBody(NewId())});
}

}  // namespace brisken::cli::conform
