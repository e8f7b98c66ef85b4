#pragma once
// A library with one VOD and the chat store and progress a download of its chat writes
// through, over the loopback fakes.
#include <memory>
#include <string>
#include <vector>

#include "core/chat/outcome.h"
#include "core/chat/tests/chat_fakes.h"
#include "core/db/open.h"
#include "core/guarded.h"
#include "core/rows/chat_store.h"
#include "core/rows/vod_rows.h"
#include "tests/support/library.h"

namespace larkspool::testing {

struct ChatDownload : ChatFakes {
  TestLibrary t;
  std::shared_ptr<Guarded<Library>> library = std::make_shared<Guarded<Library>>(open_library(t.folders));
  int64_t vod_id = t.add_listed_vod();
  ChatStore store;
  std::vector<double> fractions;
  ChatProgress progress = [this](double f) { fractions.push_back(f); };
  CancelFlag cancel = new_cancel_flag();

  ChatDownload() {
    store.library = library;
    store.vod_id = vod_id;
  }
  void set_vod(const std::string& platform, const std::string& platform_id, const std::string& url,
               std::optional<double> duration) {
    t.lib.prepare("UPDATE vods SET platform = ?2, platform_id = ?3, url = ?4, duration = ?5 WHERE id = ?1")
        .bind(1, vod_id)
        .bind(2, platform)
        .bind(3, platform_id)
        .bind(4, url)
        .bind(5, duration)
        .run();
  }
  Vod vod() { return *get_vod(t.lib, vod_id); }
  // "time|kind|amount|text" of every stored line, in time order.
  std::string rows() {
    return t.dump("SELECT time, kind, amount, text FROM chat WHERE vod_id = " + std::to_string(vod_id) +
                  " ORDER BY time, id");
  }
  // A fresh store for a second run, as the worker makes one per download.
  void new_store() {
    store = ChatStore{};
    store.library = library;
    store.vod_id = vod_id;
    cancel = new_cancel_flag();
  }
};

}  // namespace larkspool::testing
