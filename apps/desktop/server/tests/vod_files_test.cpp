#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "apps/desktop/server/vod_files.h"
#include "core/db/open.h"
#include "tests/support/library.h"

namespace larkspool {
namespace {

struct VodFiles : testing::LibraryTest {
  void set_source(int64_t vod, const std::string& file) {
    auto st = lib.prepare("UPDATE vods SET source_path = ?2 WHERE id = ?1");
    st.bind(1, vod).bind(2, file).step();
  }
};

// A write held open on the library holds up no lookup: the lookup reads the row as last
// committed, and the change once it is.
TEST_F(VodFiles, ReadTheCommittedRowWhileAWriteIsOpen) {
  int64_t vod = add_vod();
  set_source(vod, "/videos/before.mkv");
  auto files = vod_files_reader(open_library_for_reading(folders));
  lib.exec("BEGIN IMMEDIATE");
  set_source(vod, "/videos/after.mkv");
  auto during = std::async(std::launch::async, [&] { return files(vod); });
  ASSERT_EQ(during.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(during.get(), std::filesystem::path("/videos/before.mkv"));
  lib.exec("COMMIT");
  EXPECT_EQ(files(vod), std::filesystem::path("/videos/after.mkv"));
  EXPECT_EQ(files(vod + 1000), std::nullopt);
}

}  // namespace
}  // namespace larkspool
