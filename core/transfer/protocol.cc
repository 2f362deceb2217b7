/*
 * Builds the request bodies as plain strings, mostly by joining Field results, and keeps no state.
 * Field writes the separators and escapes nothing, so a local name or caption has to go through
 * FieldSafeText before it reaches a builder. The two file-carrying builders leave their last tag
 * open for the bytes that follow it.
 */
#include "core/transfer/protocol.h"

namespace brisken::transfer {
namespace {

// The identifiers that open an image, attachment or print document body, in this order. The
// estimate body cannot use it, because there FileSize stands between GUID and AssignmentGUID.
std::string Item(const std::string& guid, const UploadContext& ctx) {
  return Field("GUID", guid) + Field("AssignmentGUID", ctx.assignment_guid) +
         Field("TransactionGUID", ctx.transaction_guid) + Field("WorkerGUID", ctx.worker_guid) +
         Field("WorkerTypeID", ctx.worker_type_id);
}

}  // namespace

std::string FieldSafeText(std::string text) {
  for (char& c : text) {
    // Without the unsigned view, bytes from 0x80 up would be negative where char is signed and
    // fall under 0x20, so UTF-8 letters would turn into underscores. Characters are replaced one
    // for one, so the length stays the same.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = '_';
  }
  return text;
}

// An empty value still gives a field: Field("Caption", "") is "Caption:" and the TAB.
std::string Field(const std::string& key, const std::string& value) {
  return key + ":" + value + "\t";
}

std::string BeginAttachmentTransactionBody() { return "Code:BEGINTRANS\t"; }

// file_size is taken as given, so it has to match the file that is sent. For 5 bytes the body ends
// in "FileSize:5", a TAB and "File:".
std::string WriteFileBody(const std::string& remote_name, const std::string& transaction_guid,
                          int64_t file_size) {
  return Field("FileName", remote_name) + Field("TransactionGUID", transaction_guid) +
         Field("FileSize", std::to_string(file_size)) + "File:";
}

// CurrSize carries the count sent before this chunk, so the caller has to advance it between
// chunks. With 4096 bytes sent and a chunk of 1024, the body holds "CurrSize:4096" and
// "BlobSize:1024" ahead of "Blob:".
std::string AppendToFileBody(const std::string& location, const std::string& transaction_guid,
                             int64_t bytes_already_sent, int64_t chunk_size) {
  return Field("sLocation", location) + Field("TransactionGUID", transaction_guid) +
         Field("CurrSize", std::to_string(bytes_already_sent)) +
         Field("BlobSize", std::to_string(chunk_size)) + "Blob:";
}

std::string InsertImageBody(const std::string& guid, const UploadContext& ctx,
                            const std::string& caption, int64_t file_size,
                            const std::string& location) {
  return Item(guid, ctx) + Field("Caption", caption) +
         Field("FileSize", std::to_string(file_size)) + Field("Location", location);
}

std::string InsertFileAttachmentBody(const std::string& guid, const UploadContext& ctx,
                                     const std::string& description, const std::string& file_name,
                                     int64_t file_size, const std::string& location) {
  return Item(guid, ctx) + Field("Description", description) + Field("FileName", file_name) +
         Field("FileSize", std::to_string(file_size)) + Field("Location", location);
}

// Unlike a file attachment, a print document sends no FileName.
std::string InsertPrintDocumentBody(const std::string& guid, const UploadContext& ctx,
                                    const std::string& description, int64_t file_size,
                                    const std::string& location) {
  return Item(guid, ctx) + Field("Description", description) +
         Field("FileSize", std::to_string(file_size)) + Field("Location", location);
}

std::string InsertEMSEstimateBody(const std::string& guid, int64_t total_size,
                                  const UploadContext& ctx, const EstimatePreparse& p,
                                  const std::vector<std::pair<std::string, std::string>>& files) {
  std::string body =
      Field("GUID", guid) + Field("FileSize", std::to_string(total_size)) +
      Field("AssignmentGUID", ctx.assignment_guid) +
      Field("TransactionGUID", ctx.transaction_guid) + Field("WorkerGUID", ctx.worker_guid) +
      Field("WorkerTypeID", ctx.worker_type_id) + Field("PreparseVehicle", p.fields.vehicle) +
      Field("PreparseClaimNumber", p.fields.claim_number) +
      Field("PreparseInsured", p.fields.insured) +
      Field("PreparseEstimateNumber", p.fields.estimate_id) +
      Field("PreparseSupplementNumber", p.fields.supplement_number) +
      Field("PreparsePolicyNumber", p.fields.policy_number) +
      Field("EMSEstimatingPlatformCode", p.platform_code);
  // The table name itself is the key, so two files of one table give two fields with the same key,
  // in list order; an empty list adds nothing.
  for (const auto& [table, location] : files) body += Field(table, location);
  return body;
}

std::string CommitAttachmentTransactionBody(const std::string& transaction_guid) {
  return Field("TransactionGUID", transaction_guid);
}

std::string ReadAssignmentBody(const std::string& assignment_guid) {
  return Field("GUID", assignment_guid);
}

std::string ReadAssignmentExportBody(const std::string& assignment_guid,
                                     const std::string& export_field) {
  return Field("GUID", assignment_guid) + Field("ExportField", export_field);
}

// part travels under the same ExportField key as in ReadAssignmentExportBody, so equal arguments
// give identical bodies and the page alone tells the two requests apart.
std::string ReadAssignmentEMSBody(const std::string& assignment_guid, const std::string& part) {
  return Field("GUID", assignment_guid) + Field("ExportField", part);
}

std::string ReadAssignmentBasenameBody(const std::string& assignment_guid) {
  return Field("GUID", assignment_guid);
}

std::string ReadMIEBody(const std::string& estimate_guid) { return Field("GUID", estimate_guid); }

}  // namespace brisken::transfer
