#pragma once
// The folder manifest: what a folder send announces before its first file, and what the page
// hands back to DownloadFolder. Unlike the service records its keys are camel case.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"
#include "support/result.h"

namespace tamrok::records {

struct FolderFileManifest {
  static constexpr std::string_view kRecordName = "FolderFileManifest";

  std::string TransferId;     // "transferId"
  std::string RelativePath;   // "relativePath", "/" between elements
  std::int64_t FileSize = 0;  // "fileSize"

  bool operator==(const FolderFileManifest&) const = default;
};

struct FolderManifest {
  static constexpr std::string_view kRecordName = "FolderManifest";

  std::string FolderId;                   // "folderId"
  std::string FolderName;                 // "folderName"
  std::vector<FolderFileManifest> Files;  // "files", never empty when sent

  bool operator==(const FolderManifest&) const = default;
};

Status fromJson(const json::Value& v, FolderFileManifest& out, std::string_view path = {});
json::Value toJson(const FolderFileManifest& r);
// Keys in table order; "files" is always a list.
json::Value toJson(const FolderManifest& r);

}  // namespace tamrok::records
