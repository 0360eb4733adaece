// Relay upload, folder send and download, and the ledger of transfers.
#include "app/app.h"
#include "app/bindings/binding_support.h"
#include "records/codec.h"
#include "records/folder_manifest.h"
#include "records/transfer_entry.h"

namespace tamrok {
namespace {

// The page hands the manifest's file list back as it received it; the same decoding rules as
// for service records apply (case-insensitive keys, strict types).
Result<std::vector<records::FolderFileManifest>> manifestFiles(bind::Args a, std::size_t i) {
  // Starts empty and is filled by the decoder; on a decoding error the list is dropped and only
  // the error is returned.
  std::vector<records::FolderFileManifest> files;
  if (Status s = records::detail::decodeValue(a.at(i), files, {}); !s) return s.takeError();
  return files;
}

}  // namespace

// The position of the ID differs between entries: SendFile takes the recipient first and the path
// second, SendFolder the path first and the recipient second. Type list and reads have to follow
// the same order.
std::vector<Binding> relayBindings() {
  using namespace bind;
  return {
      {"DownloadFile",
       {ArgType::Id, ArgType::String},
       [](App& app, Args a) { return answer(app.DownloadFile(str(a, 0), str(a, 1))); }},
      {"DownloadFolder",
       {ArgType::String, ArgType::String, ArgType::Array},
       [](App& app, Args a) {
         // Decoded before App is called, so a malformed list ends the call before any download
         // begins.
         Result<std::vector<records::FolderFileManifest>> files = manifestFiles(a, 2);
         // The type is spelled out because both returns of the lambda must deduce the same one,
         // and takeError() alone would give a different type.
         if (!files) return Result<json::Value>(files.takeError());
         return answer(app.DownloadFolder(str(a, 0), str(a, 1), *files));
       }},
      {"PauseDownload",
       {ArgType::Id},
       [](App& app, Args a) { return answer(app.PauseDownload(str(a, 0))); }},
      {"SendFile",
       {ArgType::Id, ArgType::String},
       [](App& app, Args a) {
         return answer(app.SendFile(str(a, 0), str(a, 1)),
                       [](const records::Transfer& t) { return records::toJson(t); });
       }},
      {"ListTransfers",
       {},
       [](App& app, Args) {
         // An encoder is passed because the result is a list of records, which is encoded as a
         // whole in the order the ledger gave.
         return answer(app.ListTransfers(), [](const std::vector<records::TransferEntry>& list) {
           return records::encode(list);
         });
       }},
      {"DismissTransfer",
       {ArgType::Id},
       [](App& app, Args a) { return answer(app.DismissTransfer(str(a, 0))); }},
      {"ResumeDownload",
       {ArgType::Id},
       [](App& app, Args a) { return answer(app.ResumeDownload(str(a, 0))); }},
      {"SendFolder",
       {ArgType::String, ArgType::Id},
       [](App& app, Args a) { return answer(app.SendFolder(str(a, 0), str(a, 1))); }},
  };
}

}  // namespace tamrok
