#pragma once
// Where an unfinished download waits beside its destination, and what it remembers about the
// reply it came from. The partial file's hidden name depends only on the destination path and
// the transfer ID, so a later download of the same transfer to the same place finds it and
// asks only for the rest. Beside it a small validator file keeps the reply's ETag (or
// Last-Modified), sent back with "If-Range" so a changed file is never continued. These are
// names and two tiny files only; the download itself is download_sink.cpp's.

#include <cstdint>
#include <optional>
#include <string>

namespace tamrok {

struct PartialPaths {
  std::string data;       // the partial file: "<folder>/.tamrok-<hash>.part"
  std::string validator;  // beside it: "<folder>/.tamrok-<hash>.part-validator"

  static PartialPaths forDownload(const std::string& destPath, const std::string& transferID);

  // The two names without their folder, for the calls below that take an open folder.
  std::string dataName() const;
  std::string validatorName() const;
};

// Each call below names its file either by path, or by `name` inside the open folder `dir`
// (links in the folder's own path then play no part; the file itself is never followed).

// The size of the partial file when it is a regular file (links are not followed); 0 when it
// is missing or anything else.
std::int64_t partialSize(const std::string& path);
std::int64_t partialSizeAt(int dir, const std::string& name);

// The validator kept for a partial file, when one was stored and it is usable as it is.
std::optional<std::string> readValidator(const std::string& path);
std::optional<std::string> readValidatorAt(int dir, const std::string& name);
// Stores `value` (or removes the file when it is empty); failures only cost a later restart.
void writeValidatorAt(int dir, const std::string& name, const std::string& value);

// Removes both files; missing ones are fine.
void removePartial(const PartialPaths& paths);
void removePartialAt(int dir, const PartialPaths& paths);

}  // namespace tamrok
