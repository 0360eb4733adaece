/*
 * Converts ledger entries and removal notices to and from JSON. An entry's scalar keys sit in one
 * list used in both directions; the nested files are handled apart, through kAllFields when
 * reading and by hand when writing, so a new scalar key needs one edit but a change to "files"
 * needs two.
 */
#include "records/transfer_entry.h"

#include "records/field_codec.h"

namespace tamrok::records {
namespace {

// Every field but "files", in the order the page receives them; "files" is written last.
template <detail::RecordOf<TransferEntry> Self, class F>
void scalarFields(Self& r, F&& f) {
  f("id", r.ID);
  f("direction", r.Direction);
  f("peer_id", r.PeerID);
  f("peer_name", r.PeerName);
  f("name", r.Name);
  f("size", r.Size);
  f("done", r.Done);
  f("speed", r.Speed);
  f("state", r.State);
  f("cancelled_by", r.CancelledBy);
  f("error", r.Error);
  f("path", r.Path);
  f("kind", r.Kind);
  f("accepted", r.Accepted);
}

constexpr auto kScalarFields = [](auto& r, auto&& f) { scalarFields(r, f); };

// Reading back also fills the files (a kept ledger holds folders).
constexpr auto kAllFields = [](auto& r, auto&& f) {
  scalarFields(r, f);
  f("files", r.Files);
};

template <detail::RecordOf<TransferRemoved> Self, class F>
void removedFields(Self& r, F&& f) {
  f("id", r.ID);
}

constexpr auto kRemovedFields = [](auto& r, auto&& f) { removedFields(r, f); };

}  // namespace

Status fromJson(const json::Value& v, TransferEntry& out, std::string_view path) {
  return detail::decodeRecord(v, out, path, kAllFields);
}

json::Value toJson(const TransferEntry& r) {
  json::Value out = detail::encodeRecord(r, kScalarFields);
  // Must follow encodeRecord, which creates the object this key is added to; a file's empty list
  // is written too, as [].
  out["files"] = detail::encodeValue(r.Files);
  return out;
}

Status fromJson(const json::Value& v, TransferRemoved& out, std::string_view path) {
  return detail::decodeRecord(v, out, path, kRemovedFields);
}

json::Value toJson(const TransferRemoved& r) { return detail::encodeRecord(r, kRemovedFields); }

}  // namespace tamrok::records
