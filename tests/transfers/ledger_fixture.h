#pragma once
// A ledger on a clock the test moves by hand, with every event it emits recorded: the common
// ground of the ledger tests. No test sleeps; time passes through advance().

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/transfers/transfer_ledger.h"
#include "records/folder_manifest.h"
#include "records/transfer_entry.h"

namespace tamrok::test {

class LedgerFixture : public ::testing::Test {
 protected:
  using Clock = TransferLedger::Clock;
  struct Event {
    std::string name;
    json::Value payload;
  };

  static constexpr std::chrono::milliseconds kStall{60'000};

  LedgerFixture()
      : ledger_(
            [this](std::string_view name, const json::Value& payload) {
              events_.push_back({std::string(name), payload});
            },
            TransferLedger::Options{[this] { return now_; }, std::chrono::milliseconds(100),
                                    kStall}) {
    ledger_.signIn("me", {});
  }

  void advance(std::chrono::milliseconds by) {
    now_ += by;
    ledger_.tick();
  }

  // The events since the last call.
  std::vector<Event> take() { return std::exchange(events_, {}); }

  // The state of an entry or a folder's file; "" when unknown.
  std::string state(const std::string& id) const {
    auto entry = ledger_.find(id);
    return entry ? entry->State : std::string();
  }

  static records::FolderManifest manifest(const std::string& folderID, const std::string& name,
                                          std::vector<std::string> fileIDs,
                                          std::int64_t fileSize = 10) {
    records::FolderManifest m;
    m.FolderId = folderID;
    m.FolderName = name;
    for (const std::string& id : fileIDs) m.Files.push_back({id, "sub/" + id + ".txt", fileSize});
    return m;
  }

  Clock::time_point now_{std::chrono::hours(1)};
  std::vector<Event> events_;
  TransferLedger ledger_;
};

}  // namespace tamrok::test
