/*
 * Builds the JSON payloads of the page's events, and for the two progress records the event
 * itself. Each field list is an overload of fields() chosen by record type; kFields passes it to
 * encodeRecord, which writes the members in list order. FolderAnnouncement has no list and extends
 * its manifest's JSON instead.
 */
#include "records/events.h"

#include "records/field_codec.h"

namespace tamrok::records {
namespace {

using detail::RecordOf;

template <RecordOf<UploadProgress> Self, class F>
void fields(Self& r, F&& f) {
  f("transfer_id", r.TransferID);
  f("filename", r.Filename);
  f("size", r.Size);
  f("bytes_read", r.BytesRead);
  f("progress", r.Progress);
}

template <RecordOf<DownloadProgress> Self, class F>
void fields(Self& r, F&& f) {
  f("transfer_id", r.TransferID);
  f("size", r.Size);
  f("bytes_read", r.BytesRead);
  f("progress", r.Progress);
}

template <RecordOf<UploadComplete> Self, class F>
void fields(Self& r, F&& f) {
  f("transfer_id", r.TransferID);
  f("filename", r.Filename);
  f("size", r.Size);
}

template <RecordOf<DownloadComplete> Self, class F>
void fields(Self& r, F&& f) {
  f("transfer_id", r.TransferID);
  f("save_path", r.SavePath);
  f("size", r.Size);
}

template <RecordOf<FolderFileSent> Self, class F>
void fields(Self& r, F&& f) {
  f("transfer_id", r.TransferID);
}

template <RecordOf<FolderFileFailed> Self, class F>
void fields(Self& r, F&& f) {
  f("transfer_id", r.TransferID);
  f("error", r.Error);
}

template <RecordOf<FolderSendDone> Self, class F>
void fields(Self& r, F&& f) {
  f("folder_id", r.FolderID);
}

template <RecordOf<FolderDownloadDone> Self, class F>
void fields(Self& r, F&& f) {
  f("root_dir", r.RootDir);
  f("count", r.Count);
}

// An overloaded template name cannot be passed as an argument. This lambda can, and it puts off
// the choice of overload until the record type is known.
constexpr auto kFields = [](auto& r, auto&& f) { fields(r, f); };

}  // namespace

UploadProgress UploadProgress::at(std::string transferID, std::string filename, std::int64_t total,
                                  std::int64_t written) {
  // Both counts become double before the division, since 50 / 200 in integers would be 0; here it
  // gives 25. Nothing caps the result: 300 bytes read of a size of 200 report 150.
  const double progress =
      total == 0 ? 100.0 : static_cast<double>(written) / static_cast<double>(total) * 100.0;
  return UploadProgress{std::move(transferID), std::move(filename), total, written, progress};
}

PageEvent UploadProgress::event() const {
  PageEvent out = PageEvent::of("relay-progress", *this);
  // The name is taken from the event just built, so key and event cannot disagree.
  out.progress = ProgressKey{out.name, TransferID, Filename};
  return out;
}

DownloadProgress DownloadProgress::at(std::string transferID, std::int64_t total,
                                      std::int64_t written) {
  // Needs a total above zero: unlike the upload there is no branch for 0, and the quotient would
  // be NaN or infinite.
  return DownloadProgress{std::move(transferID), total, written,
                          static_cast<double>(written) / static_cast<double>(total) * 100.0};
}

PageEvent DownloadProgress::event() const {
  PageEvent out = PageEvent::of("relay-progress", *this);
  // Uploads share this event name, but a download record holds no file name, so the last part of
  // the key stays empty.
  out.progress = ProgressKey{out.name, TransferID, {}};
  return out;
}

json::Value toJson(const UploadProgress& r) { return detail::encodeRecord(r, kFields); }
json::Value toJson(const DownloadProgress& r) { return detail::encodeRecord(r, kFields); }
json::Value toJson(const UploadComplete& r) { return detail::encodeRecord(r, kFields); }
json::Value toJson(const DownloadComplete& r) { return detail::encodeRecord(r, kFields); }
json::Value toJson(const FolderFileSent& r) { return detail::encodeRecord(r, kFields); }
json::Value toJson(const FolderFileFailed& r) { return detail::encodeRecord(r, kFields); }
json::Value toJson(const FolderSendDone& r) { return detail::encodeRecord(r, kFields); }
json::Value toJson(const FolderDownloadDone& r) { return detail::encodeRecord(r, kFields); }

json::Value toJson(const FolderAnnouncement& r) {
  json::Value out = toJson(r.Manifest);
  // Sets the sender beside the manifest's own members, not around them; a manifest member called
  // "from" would be overwritten.
  out["from"] = r.From;
  return out;
}

}  // namespace tamrok::records
