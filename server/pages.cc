#include "server/pages.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "server/upload_body.h"

namespace dataup {
namespace {

// Bytes arrive a few KB at a time; a chunk of an upload then reaches the disk in one write.
constexpr size_t kWriteBuffer = 64 * 1024;

const std::set<std::string> kTextPages = {"beginattachmenttransaction.asp",
                                          "insertimage.asp",
                                          "insertfileattachment.asp",
                                          "insertprintdocument.asp",
                                          "insertemsestimate.asp",
                                          "commitattachmenttransaction.asp",
                                          "readassignment.asp",
                                          "readassignmentexport.asp",
                                          "readassignmentems.asp",
                                          "readassignmentbasename.asp",
                                          "readmie.asp"};

// The fields an item page must carry, in the order the client sends them.
const std::vector<std::string> kImageFields = {"GUID",       "AssignmentGUID", "TransactionGUID",
                                               "WorkerGUID", "WorkerTypeID",   "Caption",
                                               "FileSize",   "Location"};
const std::vector<std::string> kAttachmentFields = {
    "GUID",        "AssignmentGUID", "TransactionGUID", "WorkerGUID", "WorkerTypeID",
    "Description", "FileName",       "FileSize",        "Location"};
const std::vector<std::string> kPrintDocFields = {"GUID",       "AssignmentGUID", "TransactionGUID",
                                                  "WorkerGUID", "WorkerTypeID",   "Description",
                                                  "FileSize",   "Location"};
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

std::string Fail(const std::string& message) { return Reply::Failure(message).body(); }

// "" when every name is present; else the refusal.
std::string Require(const std::vector<Field>& f, const std::vector<std::string>& names) {
  for (const std::string& n : names) {
    if (!FindValue(f, n)) return "Missing field: " + n;
  }
  return "";
}

std::string Value(const std::vector<Field>& f, const std::string& name) {
  return FindValue(f, name).value_or("");
}

// A request whose body carries file bytes behind its fields: the bytes are written to a file as
// they arrive, and the end of the body is checked the same way for every such page.
class StreamedFileRequest : public FileRequest {
 public:
  void Feed(const char* data, size_t len) override { body_.Feed(data, len); }

 protected:
  StreamedFileRequest(Store* store, const char* key)
      : store_(store),
        key_(key),
        body_(
            key, [this](const std::vector<Field>& f) { return Accept(f); },
            [this](const char* d, size_t n) { Write(d, n); }) {}
  ~StreamedFileRequest() override {
    if (out_ != nullptr) std::fclose(out_);
  }

  // Sees the fields before the bytes; false (with error_ set) refuses the request.
  virtual bool Accept(const std::vector<Field>& f) = 0;

  // Opens the file the bytes go to; false with error_ set.
  bool OpenOutput(const std::string& path, const char* mode) {
    out_ = std::fopen(path.c_str(), mode);
    if (out_ == nullptr) {
      error_ = "Cannot store file: " + std::string(std::strerror(errno));
      return false;
    }
    std::setvbuf(out_, nullptr, _IOFBF, kWriteBuffer);
    return true;
  }

  // The refusal decided before any byte was stored, or "".
  std::string EarlyRefusal() const {
    if (!body_.saw_key()) {
      return body_.too_long() ? "Request fields too long" : "Request has no " + key_ + ": field";
    }
    return error_;
  }

  // Closes the file and checks the end of the body: "" when the bytes arrived whole, with their
  // trailer, and as many as size_field announced.
  std::string CloseOutput(const char* size_field, long long announced) {
    bool closed = std::fclose(out_) == 0 && !write_failed_;
    out_ = nullptr;
    if (!closed) return "Cannot store file: " + std::string(std::strerror(errno));
    if (!body_.trailer_ok()) return "Request lacks its 0x04 trailer";
    if (body_.data_bytes() != announced) {
      return std::string(size_field) + ": " + std::to_string(announced) + " does not match the " +
             std::to_string(body_.data_bytes()) + " bytes received";
    }
    return "";
  }

  bool output_open() const { return out_ != nullptr; }

  Store* store_;
  StoredFile file_;
  std::string error_;

 private:
  void Write(const char* d, size_t n) {
    if (n > 0 && std::fwrite(d, 1, n, out_) != n) write_failed_ = true;
  }

  std::string key_;
  UploadBody body_;
  FILE* out_ = nullptr;
  bool write_failed_ = false;
};

// WriteFile.asp: a new file of the transaction, written beside its final name until it is whole.
class WriteFileRequest : public StreamedFileRequest {
 public:
  explicit WriteFileRequest(Store* store) : StreamedFileRequest(store, "File") {}
  ~WriteFileRequest() override {
    if (output_open()) std::remove(part_.c_str());
  }

  std::string Finish() override {
    std::string refusal = EarlyRefusal();
    if (!refusal.empty()) return Fail(refusal);
    refusal = CloseOutput("FileSize", expected_);
    std::string final_path = store_->PathOf(file_.location);
    if (refusal.empty() && std::rename(part_.c_str(), final_path.c_str()) != 0) {
      refusal = "Cannot store file: " + std::string(std::strerror(errno));
    }
    if (refusal.empty()) {
      file_.size = expected_;
      refusal = store_->RecordFile(file_);
      if (!refusal.empty()) std::remove(final_path.c_str());
    }
    if (!refusal.empty()) {
      std::remove(part_.c_str());
      return Fail(refusal);
    }
    return Reply::Success().Add("Location", file_.location).body();
  }

 private:
  bool Accept(const std::vector<Field>& f) override {
    error_ = Require(f, {"FileName", "TransactionGUID", "FileSize"});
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
    return OpenOutput(part_, "wb");
  }

  long long expected_ = 0;
  std::string part_;
};

// AppendToFile.asp: the next chunk of a file; a refused chunk is cut off again so that the file
// keeps exactly the bytes the client was told were stored.
class AppendRequest : public StreamedFileRequest {
 public:
  explicit AppendRequest(Store* store) : StreamedFileRequest(store, "Blob") {}

  std::string Finish() override {
    std::string refusal = EarlyRefusal();
    if (!refusal.empty()) return Fail(refusal);
    refusal = CloseOutput("BlobSize", blob_size_);
    if (refusal.empty()) refusal = store_->SetFileSize(file_.location, file_.size + blob_size_);
    if (!refusal.empty()) {
      if (::truncate(store_->PathOf(file_.location).c_str(), file_.size) != 0) {
        refusal += "; the stored file could not be cut back";
      }
      return Fail(refusal);
    }
    return Reply::Success().body();
  }

 private:
  bool Accept(const std::vector<Field>& f) override {
    error_ = Require(f, {"sLocation", "TransactionGUID", "CurrSize", "BlobSize"});
    if (!error_.empty()) return false;
    auto curr = ParseCount(Value(f, "CurrSize"));
    auto blob = ParseCount(Value(f, "BlobSize"));
    if (!curr || !blob) {
      error_ = "CurrSize: and BlobSize: must be byte counts";
      return false;
    }
    blob_size_ = *blob;
    error_ = store_->FindFile(Value(f, "sLocation"), Value(f, "TransactionGUID"), &file_);
    if (!error_.empty()) return false;
    if (*curr != file_.size) {
      error_ = "CurrSize: " + std::to_string(*curr) + " differs from the " +
               std::to_string(file_.size) + " bytes stored at " + file_.location;
      return false;
    }
    std::string path = store_->PathOf(file_.location);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || st.st_size != file_.size) {
      error_ = "Stored file " + file_.location + " is missing or damaged";
      return false;
    }
    return OpenOutput(path, "ab");
  }

  long long blob_size_ = 0;
};

}  // namespace

bool Pages::IsKnown(const std::string& page) {
  return CarriesFile(page) || kTextPages.count(page) > 0;
}

bool Pages::CarriesFile(const std::string& page) {
  return page == "writefile.asp" || page == "appendtofile.asp";
}

std::unique_ptr<FileRequest> Pages::StartFile(const std::string& page) {
  if (page == "writefile.asp") return std::make_unique<WriteFileRequest>(store_);
  return std::make_unique<AppendRequest>(store_);
}

std::string Pages::Text(const std::string& page, const std::string& body) {
  std::vector<Field> f = SplitFields(body);
  if (page == "beginattachmenttransaction.asp") return BeginTransaction(f);
  if (page == "insertimage.asp") return InsertItem("image", f);
  if (page == "insertfileattachment.asp") return InsertItem("attachment", f);
  if (page == "insertprintdocument.asp") return InsertItem("printdoc", f);
  if (page == "insertemsestimate.asp") return InsertItem("estimate", f);
  if (page == "commitattachmenttransaction.asp") return Commit(f);
  if (page == "readassignment.asp") return ReadAssignment(f, false);
  if (page == "readassignmentbasename.asp") return ReadAssignment(f, true);
  if (page == "readassignmentexport.asp" || page == "readassignmentems.asp") {
    return ReadExport(f, false);
  }
  if (page == "readmie.asp") return ReadExport(f, true);
  return Fail("Unknown page");
}

std::string Pages::BeginTransaction(const std::vector<Field>& f) {
  // The code travels as a field of its own: "Code:BEGINTRANS" then TAB.
  if (Value(f, "Code") != "BEGINTRANS") return Fail("Expected Code:BEGINTRANS");
  std::string guid;
  std::string err = store_->BeginTransaction(&guid);
  if (!err.empty()) return Fail(err);
  return Reply::Success().Add("TransactionGUID", guid).body();
}

std::string Pages::InsertItem(const std::string& kind, const std::vector<Field>& f) {
  const std::vector<std::string>& required = kind == "image"        ? kImageFields
                                             : kind == "attachment" ? kAttachmentFields
                                             : kind == "printdoc"   ? kPrintDocFields
                                                                    : kEstimateFields;
  std::string err = Require(f, required);
  if (!err.empty()) return Fail(err);
  if (!ParseCount(Value(f, "FileSize"))) return Fail("FileSize: must be a byte count");
  std::string txn = Value(f, "TransactionGUID");
  err = store_->CheckOpen(txn);
  if (!err.empty()) return Fail(err);
  StoredFile file;
  if (kind != "estimate") {
    err = store_->FindFile(Value(f, "Location"), txn, &file);
    if (!err.empty()) return Fail(err);
  } else {
    // Every field behind the platform code names one file of the estimate by its location.
    bool files = false;
    for (const Field& field : f) {
      if (files) {
        if (field.first.empty()) return Fail("Estimate file field without a name");
        err = store_->FindFile(field.second, txn, &file);
        if (!err.empty()) return Fail(field.first + ": " + err);
      }
      if (field.first == "EMSEstimatingPlatformCode") files = true;
    }
  }
  err = store_->InsertItem(kind, txn, Value(f, "GUID"), f);
  if (!err.empty()) return Fail(err);
  return Reply::Success().body();
}

std::string Pages::Commit(const std::vector<Field>& f) {
  std::string err = Require(f, {"TransactionGUID"});
  if (err.empty()) err = store_->Commit(Value(f, "TransactionGUID"));
  return err.empty() ? Reply::Success().body() : Fail(err);
}

std::string Pages::ReadAssignment(const std::vector<Field>& f, bool basename) {
  std::string err = Require(f, {"GUID"});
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

std::string Pages::ReadExport(const std::vector<Field>& f, bool mie) {
  std::string err = Require(
      f, mie ? std::vector<std::string>{"GUID"} : std::vector<std::string>{"GUID", "ExportField"});
  if (!err.empty()) return Fail(err);
  std::optional<std::string> data =
      mie ? store_->Mie(Value(f, "GUID"))
          : store_->AssignmentPart(Value(f, "GUID"), Value(f, "ExportField"));
  if (!data) {
    return Fail((mie ? "MIE file not found: " : "Assignment not found: ") + Value(f, "GUID"));
  }
  return Reply::Success().AddExport(*data).body();
}

}  // namespace dataup
