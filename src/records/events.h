#pragma once
// The payloads of the events this process composes for the page, one record per shape. The
// event names are given where the events are made (several names share a shape). Written by
// the same rules as every record (field_codec.h): every field is always present, in table order.

#include <cstdint>
#include <string>
#include <string_view>

#include "json/value.h"
#include "records/folder_manifest.h"
#include "records/page_event.h"

namespace tamrok::records {

// "relay-progress" of an upload, after each read of the file.
struct UploadProgress {
  static constexpr std::string_view kRecordName = "UploadProgress";

  std::string TransferID;      // "transfer_id"
  std::string Filename;        // "filename"
  std::int64_t Size = 0;       // "size"
  std::int64_t BytesRead = 0;  // "bytes_read"
  double Progress = 0;         // "progress", percent; 100 for an empty file

  // `total` 0 reports 100: the quotient has no number form, and an empty (or since grown) file
  // is as complete as it will get.
  static UploadProgress at(std::string transferID, std::string filename, std::int64_t total,
                           std::int64_t written);
  PageEvent event() const;  // keyed by transfer and file name
};

// "relay-progress" of a download, after each write of the file (length known only).
struct DownloadProgress {
  static constexpr std::string_view kRecordName = "DownloadProgress";

  std::string TransferID;      // "transfer_id"
  std::int64_t Size = 0;       // "size", > 0
  std::int64_t BytesRead = 0;  // "bytes_read"
  double Progress = 0;         // "progress", percent

  static DownloadProgress at(std::string transferID, std::int64_t total, std::int64_t written);
  PageEvent event() const;  // keyed by transfer
};

// "relay-complete" of a sent file: the transfer as the service stored it.
struct UploadComplete {
  static constexpr std::string_view kRecordName = "UploadComplete";

  std::string TransferID;  // "transfer_id"
  std::string Filename;    // "filename"
  std::int64_t Size = 0;   // "size"
};

// "relay-complete" of a received file and "folder-file-complete" of a received folder's file.
struct DownloadComplete {
  static constexpr std::string_view kRecordName = "DownloadComplete";

  std::string TransferID;  // "transfer_id"
  std::string SavePath;    // "save_path"
  std::int64_t Size = 0;   // "size"
};

// "folder-file-complete" of a sent folder's file.
struct FolderFileSent {
  static constexpr std::string_view kRecordName = "FolderFileSent";

  std::string TransferID;  // "transfer_id"
};

// "folder-file-error" of a sent folder's file.
struct FolderFileFailed {
  static constexpr std::string_view kRecordName = "FolderFileFailed";

  std::string TransferID;  // "transfer_id"
  std::string Error;       // "error"
};

// "folder-send-done".
struct FolderSendDone {
  static constexpr std::string_view kRecordName = "FolderSendDone";

  std::string FolderID;  // "folder_id"
};

// "folder-download-done".
struct FolderDownloadDone {
  static constexpr std::string_view kRecordName = "FolderDownloadDone";

  std::string RootDir;     // "root_dir"
  std::int64_t Count = 0;  // "count"
};

// "folder-transfer" of a folder this process sends: the manifest announced to the recipient,
// with "from" (the sender's user ID) after its members.
struct FolderAnnouncement {
  static constexpr std::string_view kRecordName = "FolderAnnouncement";

  FolderManifest Manifest;
  std::string From;  // "from"
};

json::Value toJson(const UploadProgress& r);
json::Value toJson(const DownloadProgress& r);
json::Value toJson(const UploadComplete& r);
json::Value toJson(const DownloadComplete& r);
json::Value toJson(const FolderFileSent& r);
json::Value toJson(const FolderFileFailed& r);
json::Value toJson(const FolderSendDone& r);
json::Value toJson(const FolderDownloadDone& r);
json::Value toJson(const FolderAnnouncement& r);

}  // namespace tamrok::records
