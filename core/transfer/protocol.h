// The request side of the /dataup/ pages: the page paths and the request bodies. A body is a row of
// fields, each "key:value" and one TAB; a file-carrying body ends with "File:" or "Blob:" and no
// TAB, and the poster streams the file and one 0x04 byte behind it. Values are sent as they are: a
// TAB inside one would split it into two fields on the server.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/estimate_summary.h"

namespace brisken::transfer {

inline constexpr char kBeginAttachmentTransactionPage[] = "/dataup/BeginAttachmentTransaction.asp";
inline constexpr char kWriteFilePage[] = "/dataup/WriteFile.asp";
inline constexpr char kAppendToFilePage[] = "/dataup/AppendToFile.asp";
inline constexpr char kInsertImagePage[] = "/dataup/InsertImage.asp";
inline constexpr char kInsertFileAttachmentPage[] = "/dataup/InsertFileAttachment.asp";
inline constexpr char kInsertPrintDocumentPage[] = "/dataup/InsertPrintDocument.asp";
inline constexpr char kInsertEMSEstimatePage[] = "/dataup/InsertEMSEstimate.asp";
inline constexpr char kCommitAttachmentTransactionPage[] =
    "/dataup/CommitAttachmentTransaction.asp";
inline constexpr char kReadAssignmentPage[] = "/dataup/ReadAssignment.asp";
inline constexpr char kReadAssignmentExportPage[] = "/dataup/ReadAssignmentExport.asp";
inline constexpr char kReadAssignmentEMSPage[] = "/dataup/ReadAssignmentEMS.asp";
inline constexpr char kReadAssignmentBasenamePage[] = "/dataup/ReadAssignmentBasename.asp";
inline constexpr char kReadMIEPage[] = "/dataup/ReadMIE.asp";

inline constexpr char kSuccess[] = "SUCCESS";

// The identifiers every item request of one upload carries.
struct UploadContext {
  std::string assignment_guid;
  std::string transaction_guid;
  std::string worker_guid;
  std::string worker_type_id;
};

// A local name or caption as it may travel in a field: a TAB would end the field early and any
// other control character has no place in it, so each becomes "_".
std::string FieldSafeText(std::string text);
// One field "key:value" and its TAB.
std::string Field(const std::string& key, const std::string& value);

std::string BeginAttachmentTransactionBody();
// The tagged part of a file-carrying request; the file's bytes follow it.
std::string WriteFileBody(const std::string& remote_name, const std::string& transaction_guid,
                          int64_t file_size);
std::string AppendToFileBody(const std::string& location, const std::string& transaction_guid,
                             int64_t bytes_already_sent, int64_t chunk_size);

std::string InsertImageBody(const std::string& guid, const UploadContext& ctx,
                            const std::string& caption, int64_t file_size,
                            const std::string& location);
std::string InsertFileAttachmentBody(const std::string& guid, const UploadContext& ctx,
                                     const std::string& description, const std::string& file_name,
                                     int64_t file_size, const std::string& location);
std::string InsertPrintDocumentBody(const std::string& guid, const UploadContext& ctx,
                                    const std::string& description, int64_t file_size,
                                    const std::string& location);

// The estimate's header values as they go to the server.
struct EstimatePreparse {
  EstimateFields fields;  // all but the owner are sent
  std::string platform_code;
};
// files: per file of the estimate in file order, the server table name of its type
// ("EMSEnvelope", ...) and the location the server gave it.
std::string InsertEMSEstimateBody(const std::string& guid, int64_t total_size,
                                  const UploadContext& ctx, const EstimatePreparse& preparse,
                                  const std::vector<std::pair<std::string, std::string>>& files);

std::string CommitAttachmentTransactionBody(const std::string& transaction_guid);
std::string ReadAssignmentBody(const std::string& assignment_guid);
std::string ReadAssignmentExportBody(const std::string& assignment_guid,
                                     const std::string& export_field);
std::string ReadAssignmentEMSBody(const std::string& assignment_guid, const std::string& part);
std::string ReadAssignmentBasenameBody(const std::string& assignment_guid);
std::string ReadMIEBody(const std::string& estimate_guid);

}  // namespace brisken::transfer
