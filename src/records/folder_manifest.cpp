/*
 * Writes folder manifests as JSON and converts their file entries both ways. One key list serves
 * reading and writing an entry, so the two cannot drift apart.
 */
#include "records/folder_manifest.h"

#include "records/field_codec.h"

namespace tamrok::records {
namespace {

template <detail::RecordOf<FolderFileManifest> Self, class F>
void fields(Self& r, F&& f) {
  f("transferId", r.TransferId);
  f("relativePath", r.RelativePath);
  f("fileSize", r.FileSize);
}

constexpr auto kFileFields = [](auto& r, auto&& f) { fields(r, f); };

}  // namespace

Status fromJson(const json::Value& v, FolderFileManifest& out, std::string_view path) {
  return detail::decodeRecord(v, out, path, kFileFields);
}

json::Value toJson(const FolderFileManifest& r) { return detail::encodeRecord(r, kFileFields); }

// A manifest is only written here, so its keys are set by hand instead of through a shared list.
json::Value toJson(const FolderManifest& r) {
  json::Value out = json::Value::object();
  out["folderId"] = r.FolderId;
  out["folderName"] = r.FolderName;
  out["files"] = detail::encodeValue(r.Files);
  return out;
}

}  // namespace tamrok::records
