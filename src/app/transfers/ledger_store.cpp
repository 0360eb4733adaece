/*
 * Keeps each user's entries as a JSON document that is replaced whole on each save. A save
 * prepares the folder, drops surplus finished entries, writes and syncs a temporary file, and only
 * then renames it over the old one. Loading is lenient: a missing or malformed document gives an
 * empty list, and a bad entry costs only itself. The store holds no state but the folder's path,
 * so save and load meet only through the file.
 */
#include "app/transfers/ledger_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>

#include "support/file_handle.h"
#include "support/file_io.h"
#include "support/logger.h"

namespace tamrok {
namespace {

namespace fs = std::filesystem;

constexpr int kFormat = 1;

// Only these states count against kFinishedLimit; an entry in any other state is written however
// many there are.
bool isFinishedState(const std::string& state) {
  return state == "done" || state == "failed" || state == "cancelled" || state == "declined";
}

// Makes the ledger folder (its parents as any folder) and keeps it to its owner.
Status makePrivateFolder(const std::string& folder) {
  const fs::path path(folder);
  if (path.has_parent_path())
    (void)createFolders(path.parent_path().string());  // mkdir below names a failure
  // An existing folder is the normal case after the first save, so EEXIST is no failure.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return Error(systemErrorText("mkdir", folder, errno));
  }
  // mkdir leaves an existing folder's mode alone and its own mode is subject to the umask, so the
  // mode is set again here.
  if (::chmod(folder.c_str(), 0700) != 0) return Error(systemErrorText("chmod", folder, errno));
  return {};
}

Status writeAll(int fd, const std::string& bytes, const std::string& path) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    // write may take fewer bytes than asked, so the loop goes on from what was accepted; an
    // interrupted call is repeated from the same place.
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error(systemErrorText("write", path, errno));
    }
    written += static_cast<std::size_t>(n);
  }
  return {};
}

// The rename is durable only once the folder that holds the name is synced too.
void syncFolder(const std::string& folder) {
  FileHandle dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Best effort: by now the new file is in place, so a folder that can't be opened or synced does
  // not fail the save.
  if (dir.valid()) ::fsync(dir.get());
}

json::Value keptToJson(const KeptEntry& kept) {
  json::Value out = records::toJson(kept.entry);
  // Empty values are left out, and keptFromJson leaves a missing one empty, so both forms read
  // back the same.
  if (!kept.downloadRoot.empty()) out["download_root"] = kept.downloadRoot;
  if (!kept.downloadName.empty()) out["download_name"] = kept.downloadName;
  return out;
}

// An entry needs an object that decodes and a non-empty ID; a download field that is not a string
// is ignored and the entry is still kept.
std::optional<KeptEntry> keptFromJson(const json::Value& value) {
  KeptEntry kept;
  if (!value.is_object() || !records::fromJson(value, kept.entry)) return std::nullopt;
  if (kept.entry.ID.empty()) return std::nullopt;
  if (auto it = value.find("download_root"); it != value.end() && it->is_string()) {
    kept.downloadRoot = it->get<std::string>();
  }
  if (auto it = value.find("download_name"); it != value.end() && it->is_string()) {
    kept.downloadName = it->get<std::string>();
  }
  return kept;
}

}  // namespace

std::string escapeFileName(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    // '%' is not plain, so it is escaped as well and two different IDs never share a name. '.' and
    // '/' are escaped too, so an ID can't form a path: "../a" becomes "%2E%2E%2Fa".
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // The unsigned byte keeps both indexes within 0 to 15: 0x2F gives '2', then 'F'.
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

std::string ledgerFolderBeside(const std::string& storageDir) {
  return (fs::path(storageDir).parent_path() / "ledger").string();
}

LedgerStore::LedgerStore(std::string folder) : folder_(std::move(folder)) {}

std::string LedgerStore::pathFor(const std::string& userID) const {
  return (fs::path(folder_) / (escapeFileName(userID) + ".json")).string();
}

Status LedgerStore::save(const std::string& userID, const std::vector<KeptEntry>& entries) const {
  if (Status made = makePrivateFolder(folder_); !made) return made;
  const std::string path = pathFor(userID);

  json::Value list = json::Value::array();
  std::size_t finished = 0;
  for (const KeptEntry& kept : entries) {
    // The count moves only for finished entries, and since the list is newest first, the oldest
    // finished ones are dropped.
    if (isFinishedState(kept.entry.State) && ++finished > kFinishedLimit) continue;
    list.push_back(keptToJson(kept));
  }
  json::Value doc = json::Value::object();
  doc["format"] = kFormat;
  doc["entries"] = std::move(list);
  // A name that is not valid UTF-8 is kept with U+FFFD in its place rather than losing the file.
  const std::string bytes = doc.dump(-1, ' ', false, json::Value::error_handler_t::replace);

  // Each save writes its own temporary file, so two saves at once never share one.
  static std::atomic<unsigned> counter{0};
  std::string temp;
  FileHandle file;
  for (int attempt = 0; !file.valid() && attempt < 100; ++attempt) {
    temp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    // O_EXCL refuses a name that exists, such as one left by an earlier process with the same ID;
    // the next counter value is then tried. Any other error ends the attempts.
    file = FileHandle(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!file.valid() && errno != EEXIST) break;
  }
  if (!file.valid()) return Error(systemErrorText("open", path, errno));
  // Every failure from here on removes the temporary file and leaves the previous ledger as it
  // was.
  const auto fail = [&](Error error) {
    ::unlink(temp.c_str());
    return error;
  };
  if (Status s = writeAll(file.get(), bytes, path); !s) return fail(s.takeError());
  if (::fsync(file.get()) != 0) return fail(Error(systemErrorText("write", path, errno)));
  // Some file systems report a write error only at close, so it is checked before the rename.
  if (file.close() != 0) return fail(Error(systemErrorText("write", path, errno)));
  // Both names are in the same folder, so this stays on one file system, as an atomic rename
  // needs.
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    return fail(Error(systemErrorText("rename", path, errno)));
  }
  syncFolder(folder_);
  return {};
}

std::vector<KeptEntry> LedgerStore::load(const std::string& userID) const {
  std::vector<KeptEntry> out;
  const std::optional<std::string> text = readWholeFile(pathFor(userID));
  if (!text) return out;
  // With exceptions off, broken JSON gives a discarded value, which is not an object and so ends
  // in the warning below.
  const json::Value doc = json::Value::parse(*text, nullptr, /*allow_exceptions=*/false);
  const auto entries = doc.is_object() ? doc.find("entries") : doc.end();
  if (!doc.is_object() || entries == doc.end() || !entries->is_array()) {
    log::warn("ledger file unreadable", {{"path", pathFor(userID)}});
    return out;
  }
  out.reserve(entries->size());
  for (const json::Value& value : *entries) {
    if (std::optional<KeptEntry> kept = keptFromJson(value)) out.push_back(std::move(*kept));
  }
  return out;
}

}  // namespace tamrok
