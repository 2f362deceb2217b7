/*
 * Answers the .asp page requests by checking their fields, calling the Store and building the
 * reply text. A page made of fields alone goes through Pages::Text, which splits the whole body
 * and hands it to the handler found in the page table. A page that carries file bytes gets a
 * request object from Pages::StartFile: its body is passed to Feed piece by piece, the fields are
 * judged before the bytes are taken, and Finish gives the reply. Inside, a refusal is a plain
 * string with "" for success, and it becomes a reply only at the end of a page. What must outlast
 * a request is kept in the Store.
 */
#include "server/pages.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "server/crash_points.h"
#include "server/faults.h"
#include "server/range_sum.h"
#include "server/spool.h"
#include "server/upload_body.h"

namespace dataup {
namespace {

// Bytes arrive a few KB at a time; a chunk of an upload then reaches the disk in one write.
constexpr size_t kWriteBuffer = 64 * 1024;

// The fields an item page must carry, in the order the client sends them.
const std::vector<std::string> kImageFields = {"GUID",       "AssignmentGUID", "TransactionGUID",
                                               "WorkerGUID", "WorkerTypeID",   "Caption",
                                               "FileSize",   "Location"};
// Differs from the image list in more than the names: Description and FileName stand where an
// image has only Caption, so FileSize and Location each move one place back.
const std::vector<std::string> kAttachmentFields = {
    "GUID",        "AssignmentGUID", "TransactionGUID", "WorkerGUID", "WorkerTypeID",
    "Description", "FileName",       "FileSize",        "Location"};
const std::vector<std::string> kPrintDocFields = {"GUID",       "AssignmentGUID", "TransactionGUID",
                                                  "WorkerGUID", "WorkerTypeID",   "Description",
                                                  "FileSize",   "Location"};
// FileSize comes second here, not near the end as in the other lists. The order is enforced, so an
// entry cannot be moved without refusing clients that send the present order.
const std::vector<std::string> kEstimateFields = {"GUID",
                                                  "FileSize",
                                                  "AssignmentGUID",
                                                  "TransactionGUID",
                                                  "WorkerGUID",
                                                  "WorkerTypeID",
                                                  "PreparseVehicle",
                                                  "PreparseClaimNumber",
                                                  "PreparseInsured",
                                                  "PreparseEstimateNumber",
                                                  "PreparseSupplementNumber",
                                                  "PreparsePolicyNumber",
                                                  "EMSEstimatingPlatformCode"};

// The names of the estimate file types, the only keys allowed behind the platform code.
const std::set<std::string> kEstimateFileKeys = {
    "EMSEnvelope",       "EMSAdministration1", "EMSAdministration2",      "EMSVehicle",
    "EMSDetail",         "EMSHeaderProfile",   "EMSPartsRates",           "EMSLaborRates",
    "EMSMaterialsRates", "EMSTaxTierProfile",  "EMSAdditionalProfile",    "EMSSubtotals",
    "EMSTotals",         "EMSNonOEMSupplier",  "EMSAdministration1Memos", "EMSAdministration2Memos",
    "EMSVehicleMemos",   "MIELocation"};

// Append bodies are held in memory up to this size, beyond it in a temporary file.
constexpr size_t kSpoolMemory = 64 * 1024;

// The checks pass refusals around as bare text, so that callers can put more in front of it; this
// wraps the final text as a failure reply.
std::string Fail(const std::string& message) { return Reply::Failure(message).body(); }

// "" when f starts with exactly the fields names, in that order; else the refusal. Fields behind
// them are left to the caller.
std::string RequireInOrder(const std::vector<Field>& f, const std::vector<std::string>& names) {
  // Tells a field that is absent from one that is misplaced. With names GUID, FileSize and a body
  // of FileSize, GUID, the first step finds FileSize at index 0 but GUID further on, so it answers
  // "Field GUID out of order: expected as field 1". Without any GUID it would be "Missing field:
  // GUID".
  for (size_t i = 0; i < names.size(); ++i) {
    if (i < f.size() && f[i].first == names[i]) continue;
    if (!FindValue(f, names[i])) return "Missing field: " + names[i];
    return "Field " + names[i] + " out of order: expected as field " + std::to_string(i + 1);
  }
  return "";
}

// Like RequireInOrder, and nothing may follow.
std::string RequireExactly(const std::vector<Field>& f, const std::vector<std::string>& names) {
  std::string err = RequireInOrder(f, names);
  // The leading fields are known to match here, so index names.size() is the first surplus one. A
  // repeated field is caught as well: it either pushes the next one out of place or ends up as
  // surplus.
  if (err.empty() && f.size() > names.size()) {
    const std::string& key = f[names.size()].first;
    return key.empty() ? "Unexpected field without a name" : "Unexpected field: " + key;
  }
  return err;
}

// An absent field and an empty one both give "", so this is for fields whose presence has been
// checked already.
std::string Value(const std::vector<Field>& f, const std::string& name) {
  return FindValue(f, name).value_or("");
}

// With 10, 7 and "stored" it reads "FileSize: 10 does not match the 7 bytes stored".
std::string SizeMismatch(long long announced, long long stored, const std::string& what) {
  return "FileSize: " + std::to_string(announced) + " does not match the " +
         std::to_string(stored) + " bytes " + what;
}

// A request whose body carries file bytes behind its fields; the end of the body is checked the
// same way for every such page.
class StreamedFileRequest : public FileRequest {
 public:
  // Reports nothing back. A refusal found while the body is still arriving is kept and comes out
  // in Finish.
  void Feed(const char* data, size_t len) override { body_.Feed(data, len); }

 protected:
  // The callbacks hold this, so the object must stay at the address where it was made. They reach
  // Accept and Take through virtual calls, which work because bytes are fed only after the derived
  // object is complete.
  StreamedFileRequest(Store* store, const char* key)
      : store_(store),
        key_(key),
        body_(
            key, [this](const std::vector<Field>& f) { return Accept(f); },
            [this](const char* d, size_t n) { Take(d, n); }) {}

  // Sees the fields before the bytes; false (with error_ set) refuses the request.
  virtual bool Accept(const std::vector<Field>& f) = 0;
  // The file bytes, in order.
  virtual void Take(const char* data, size_t len) = 0;

  // The refusal decided before any byte was stored, or "".
  std::string EarlyRefusal() const {
    // Without the key Accept has not agreed to anything, so error_ says nothing and the reason
    // must come from body_: fields that ran too long, or a body that ended before the key. An
    // empty result tells Finish that Accept succeeded and that what it set up can be used.
    if (!body_.saw_key()) {
      return body_.too_long() ? "Request fields too long" : "Request has no " + key_ + ": field";
    }
    return error_;
  }

  // "" when the bytes arrived with their trailer and as many as size_field announced.
  std::string CheckEnd(const char* size_field, long long announced) const {
    if (!body_.trailer_ok()) return "Request lacks its 0x04 trailer";
    // Both too few and too many bytes are refused. The trailer is tested first, so a body cut
    // short is reported as lacking it and not as a wrong size.
    if (body_.data_bytes() != announced) {
      return std::string(size_field) + ": " + std::to_string(announced) + " does not match the " +
             std::to_string(body_.data_bytes()) + " bytes received";
    }
    return "";
  }

  // Not owned; the store must outlive the request.
  Store* store_;
  StoredFile file_;
  // Set by Accept when it refuses, and read again by EarlyRefusal.
  std::string error_;

 private:
  std::string key_;
  UploadBody body_;
};

// WriteFile.asp: a new file of the transaction, written beside its final name until it is whole.
class WriteFileRequest : public StreamedFileRequest {
 public:
  explicit WriteFileRequest(Store* store) : StreamedFileRequest(store, "File") {}
  // out_ is still open only if Finish never got as far as closing it, as when the client breaks
  // off. The half-written file is then removed; after CloseOutput this does nothing.
  ~WriteFileRequest() override {
    if (out_ != nullptr) {
      std::fclose(out_);
      std::remove(part_.c_str());
    }
  }

  // The steps go from undoable to lasting: close, compare with the announced size, rename, record.
  // A record is thus made only for a file that is whole and already under its final name, and a
  // failure at any step takes the file away again.
  std::string Finish() override {
    std::string refusal = EarlyRefusal();
    if (!refusal.empty()) return Fail(refusal);
    // Runs before CheckEnd even if the size turns out wrong, because the file has to be flushed
    // and closed before it is renamed or removed.
    refusal = CloseOutput();
    if (refusal.empty()) refusal = CheckEnd("FileSize", expected_);
    CrashPoint("written");
    std::string final_path = store_->PathOf(file_.location);
    // The part file is the final path plus ".part", so both are in one folder and the rename puts
    // the whole file in place in a single step.
    if (refusal.empty() && std::rename(part_.c_str(), final_path.c_str()) != 0) {
      refusal = "Cannot store file: " + std::string(std::strerror(errno));
    }
    CrashPoint("renamed");
    if (refusal.empty()) {
      file_.size = expected_;
      refusal = store_->RecordFile(file_, sum_.Hex());
      // The file already has its final name here, so removing part_ below would miss it.
      if (!refusal.empty()) std::remove(final_path.c_str());
    }
    if (!refusal.empty()) {
      std::remove(part_.c_str());
      return Fail(refusal);
    }
    return Reply::Success().Add("Location", file_.location).body();
  }

 private:
  // Creates the file only after the fields, the size and the transaction have passed, so those
  // refusals leave nothing on disk.
  bool Accept(const std::vector<Field>& f) override {
    error_ = RequireExactly(f, {"FileName", "TransactionGUID", "FileSize"});
    if (!error_.empty()) return false;
    auto size = ParseCount(Value(f, "FileSize"));
    if (!size) {
      error_ = "FileSize: '" + Value(f, "FileSize") + "' is not a byte count";
      return false;
    }
    expected_ = *size;
    file_.transaction_guid = Value(f, "TransactionGUID");
    file_.file_name = Value(f, "FileName");
    error_ = store_->CheckOpen(file_.transaction_guid);
    if (!error_.empty()) return false;
    file_.location = store_->NewLocation();
    part_ = store_->PathOf(file_.location) + ".part";
    // The "x" makes the open fail if the file exists, so a part file of another request is never
    // overwritten.
    out_ = std::fopen(part_.c_str(), "wbx");
    if (out_ == nullptr) {
      error_ = "Cannot store file: " + std::string(std::strerror(errno));
      return false;
    }
    // Has to come before the first write to the stream; the C library does not allow a change of
    // buffer later.
    std::setvbuf(out_, nullptr, _IOFBF, kWriteBuffer);
    return true;
  }

  void Take(const char* d, size_t n) override {
    sum_.Update(d, n);
    // A failed write is only noted, as there is no way to answer from here. CloseOutput turns it
    // into the refusal.
    if (n > 0 && std::fwrite(d, 1, n, out_) != n) write_failed_ = true;
  }

  // Writes out what is buffered and closes the file; "" or the refusal. The store flushes it.
  std::string CloseOutput() {
    bool ok = !write_failed_ && std::fflush(out_) == 0;
    // errno is saved before fclose, which may change it, so that the message gives the reason of
    // the first failure.
    int saved = errno;
    // fclose stands on the left of && so that it runs even when ok is already false; the other way
    // round the stream would leak.
    ok = std::fclose(out_) == 0 && ok;
    out_ = nullptr;
    return ok ? "" : "Cannot store file: " + std::string(std::strerror(saved ? saved : errno));
  }

  RangeSum sum_;
  // The announced FileSize. It becomes the recorded size once CheckEnd has found the same number
  // of bytes.
  long long expected_ = 0;
  std::string part_;
  FILE* out_ = nullptr;
  bool write_failed_ = false;
};

// AppendToFile.asp: the next chunk of a file. The chunk is held until its body has arrived whole;
// only then does the store apply it, under the file's lock.
class AppendRequest : public StreamedFileRequest {
 public:
  // The spool gets the store's own files folder, and kSpoolMemory as the size up to which a chunk
  // stays in memory.
  explicit AppendRequest(Store* store)
      : StreamedFileRequest(store, "Blob"), spool_(store->FilesDir(), kSpoolMemory) {}

  // Each step runs only if no earlier one refused, and the stored file is not touched before
  // Append. A refused or broken-off chunk therefore needs no undoing here.
  std::string Finish() override {
    std::string refusal = EarlyRefusal();
    if (refusal.empty()) refusal = spool_.error();
    if (refusal.empty()) refusal = CheckEnd("BlobSize", blob_size_);
    if (refusal.empty()) {
      refusal = store_->Append(location_, file_.transaction_guid, curr_size_, spool_);
    }
    return refusal.empty() ? Reply::Success().body() : Fail(refusal);
  }

 private:
  bool Accept(const std::vector<Field>& f) override {
    error_ = RequireExactly(f, {"sLocation", "TransactionGUID", "CurrSize", "BlobSize"});
    if (!error_.empty()) return false;
    auto curr = ParseCount(Value(f, "CurrSize"));
    auto blob = ParseCount(Value(f, "BlobSize"));
    if (!curr || !blob) {
      error_ = "CurrSize: and BlobSize: must be byte counts";
      return false;
    }
    curr_size_ = *curr;
    blob_size_ = *blob;
    location_ = Value(f, "sLocation");
    file_.transaction_guid = Value(f, "TransactionGUID");
    // Looked up before the bytes arrive, so an unknown location is refused without holding its
    // chunk.
    error_ = store_->FindFile(location_, file_.transaction_guid, &file_);
    if (!error_.empty()) return false;
    spool_.Expect(blob_size_);
    return true;
  }

  // Errors stay inside the spool until Finish asks for them with error().
  void Take(const char* d, size_t n) override { spool_.Append(d, n); }

  Spool spool_;
  std::string location_;
  // Passed on to Append without being compared here, unlike blob_size_, which CheckEnd holds
  // against the bytes received.
  long long curr_size_ = 0;
  long long blob_size_ = 0;
};

}  // namespace

// Each row sets exactly one handler and leaves the other null: the first for pages made of fields,
// the second for those that carry file bytes. Text tests for the null, and StartFile counts on a
// row with the second.
const std::vector<Pages::Page>& Pages::All() {
  using F = const std::vector<Field>&;
  // Built once, on the first call, which C++ makes safe between threads. The handlers get their
  // Pages or Store as an argument, so one table serves every instance.
  static const std::vector<Page> pages = {
      {"BeginAttachmentTransaction.asp", [](Pages* p, F f) { return p->BeginTransaction(f); },
       nullptr},
      {"WriteFile.asp", nullptr,
       [](Store* s) -> std::unique_ptr<FileRequest> {
         return std::make_unique<WriteFileRequest>(s);
       }},
      {"AppendToFile.asp", nullptr,
       [](Store* s) -> std::unique_ptr<FileRequest> { return std::make_unique<AppendRequest>(s); }},
      {"InsertImage.asp", [](Pages* p, F f) { return p->InsertItem("image", f); }, nullptr},
      {"InsertFileAttachment.asp", [](Pages* p, F f) { return p->InsertItem("attachment", f); },
       nullptr},
      {"InsertPrintDocument.asp", [](Pages* p, F f) { return p->InsertItem("printdoc", f); },
       nullptr},
      {"InsertEMSEstimate.asp", [](Pages* p, F f) { return p->InsertItem("estimate", f); },
       nullptr},
      {"CommitAttachmentTransaction.asp", [](Pages* p, F f) { return p->Commit(f); }, nullptr},
      {"ReadAssignment.asp", [](Pages* p, F f) { return p->ReadAssignment(f, false); }, nullptr},
      {"ReadAssignmentBasename.asp", [](Pages* p, F f) { return p->ReadAssignment(f, true); },
       nullptr},
      {"ReadAssignmentExport.asp", [](Pages* p, F f) { return p->ReadExport(f, false); }, nullptr},
      {"ReadAssignmentEMS.asp", [](Pages* p, F f) { return p->ReadExport(f, false); }, nullptr},
      {"ReadMIE.asp", [](Pages* p, F f) { return p->ReadExport(f, true); }, nullptr},
  };
  return pages;
}

const Pages::Page* Pages::Find(const std::string& page) {
  for (const Page& p : All()) {
    // Only the table's name goes through PageKey here, so the caller must pass page in that form
    // already. The pointer returned stays valid, as the table is never changed.
    if (PageKey(p.name) == page) return &p;
  }
  return nullptr;
}

std::unique_ptr<FileRequest> Pages::StartFile(const std::string& page) {
  // The result of Find is used without a test: call this only for a page known to have a file
  // handler.
  return Find(page)->file(store_);
}

std::string Pages::Text(const std::string& page, const std::string& body) {
  // A page that takes file bytes has no text handler, so it is answered as unknown here just like
  // a name outside the table.
  const Page* p = Find(page);
  return p != nullptr && p->text != nullptr ? p->text(this, SplitFields(body))
                                            : Fail("Unknown page");
}

std::string Pages::BeginTransaction(const std::vector<Field>& f) {
  // The code travels as a field of its own: "Code:BEGINTRANS" then TAB.
  std::string err = RequireExactly(f, {"Code"});
  if (!err.empty()) return Fail(err);
  if (Value(f, "Code") != "BEGINTRANS") return Fail("Expected Code:BEGINTRANS");
  std::string guid;
  err = store_->BeginTransaction(&guid);
  if (!err.empty()) return Fail(err);
  return Reply::Success().Add("TransactionGUID", guid).body();
}

// Handles four kinds of item in one sequence: fields, transaction, files and sizes, then the
// insert. Only the estimate differs, as it names any number of files behind its fixed fields,
// where the others name one in Location.
std::string Pages::InsertItem(const std::string& kind, const std::vector<Field>& f) {
  const std::vector<std::string>& required = kind == "image"        ? kImageFields
                                             : kind == "attachment" ? kAttachmentFields
                                             : kind == "printdoc"   ? kPrintDocFields
                                                                    : kEstimateFields;
  // An estimate may carry more fields than required; the loop below checks those one by one.
  std::string err = kind == "estimate" ? RequireInOrder(f, required) : RequireExactly(f, required);
  if (!err.empty()) return Fail(err);
  auto announced = ParseCount(Value(f, "FileSize"));
  if (!announced) return Fail("FileSize: must be a byte count");
  std::string txn = Value(f, "TransactionGUID");
  err = store_->CheckOpen(txn);
  if (!err.empty()) return Fail(err);
  StoredFile file;
  if (kind != "estimate") {
    err = store_->FindFile(Value(f, "Location"), txn, &file);
    if (!err.empty()) return Fail(err);
    if (file.size != *announced) return Fail(SizeMismatch(*announced, file.size, "stored"));
  } else {
    // Every field behind the platform code names one file of the estimate by its location.
    long long total = 0;
    // FileSize must be the sum over all named files: 1200 and 300 bytes need 1500. A location
    // named twice counts twice, and an estimate without files passes only with 0.
    for (size_t i = required.size(); i < f.size(); ++i) {
      if (f[i].first.empty()) return Fail("Estimate file field without a name");
      if (!kEstimateFileKeys.count(f[i].first)) return Fail("Unknown estimate file: " + f[i].first);
      err = store_->FindFile(f[i].second, txn, &file);
      // The field's key is put in front, since the store's text alone would not tell which of
      // several files was refused.
      if (!err.empty()) return Fail(f[i].first + ": " + err);
      total += file.size;
    }
    if (total != *announced)
      return Fail(SizeMismatch(*announced, total, "of the estimate's files"));
  }
  // A stored file belongs to one item: the field naming it tells a retry from a new item.
  Field names = kind != "estimate"           ? Field("Location", Value(f, "Location"))
                : f.size() > required.size() ? f[required.size()]
                                             : Field();
  err = store_->InsertItem(kind, txn, Value(f, "GUID"), f, names);
  if (!err.empty()) return Fail(err);
  // Flushing is asked for only once the item is in the store, so a refused item causes none. For
  // an estimate it covers each file, not just the first.
  if (kind != "estimate") {
    store_->FlushSoon(Value(f, "Location"));
  } else {
    for (size_t i = required.size(); i < f.size(); ++i) store_->FlushSoon(f[i].second);
  }
  return Reply::Success().body();
}

std::string Pages::Commit(const std::vector<Field>& f) {
  std::string err = RequireExactly(f, {"TransactionGUID"});
  // The store is asked only when the fields passed; either refusal leaves through the same line.
  if (err.empty()) err = store_->Commit(Value(f, "TransactionGUID"));
  return err.empty() ? Reply::Success().body() : Fail(err);
}

// Two pages share this lookup, and basename picks which of the assignment's values go into the
// reply.
std::string Pages::ReadAssignment(const std::vector<Field>& f, bool basename) {
  std::string err = RequireExactly(f, {"GUID"});
  if (!err.empty()) return Fail(err);
  auto a = store_->FindAssignment(Value(f, "GUID"));
  if (!a) return Fail("Assignment not found: " + Value(f, "GUID"));
  if (basename) return Reply::Success().Add("Basename", a->basename).body();
  return Reply::Success()
      .Add("ClaimNumber", a->claim_number)
      .Add("PolicyNumber", a->policy_number)
      .Add("CompanyName", a->company_name)
      .body();
}

// Two of the three pages that use this are the same in all but name; mie selects the third, which
// takes no ExportField and reads from a different place in the store.
std::string Pages::ReadExport(const std::vector<Field>& f, bool mie) {
  std::string err = RequireExactly(
      f, mie ? std::vector<std::string>{"GUID"} : std::vector<std::string>{"GUID", "ExportField"});
  if (!err.empty()) return Fail(err);
  std::optional<std::string> data =
      mie ? store_->Mie(Value(f, "GUID"))
          : store_->AssignmentPart(Value(f, "GUID"), Value(f, "ExportField"));
  // Tests whether there is a value, not whether it is empty: stored data of zero bytes is still a
  // success. The refusal names only the GUID, even when an ExportField was given.
  if (!data) {
    return Fail((mie ? "MIE file not found: " : "Assignment not found: ") + Value(f, "GUID"));
  }
  return Reply::Success().AddExport(*data).body();
}

}  // namespace dataup
