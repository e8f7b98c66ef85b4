/*
 * Checks the list of downloads, the digest of a fetched file and the rewriting of the table's
 * source. One test follows the whole chain: list the downloads, fetch their digests, write them
 * into a copy of manifest.cpp, read them back and let download_verified accept the files. The
 * rewritten source stays in memory, so these tests leave manifest.cpp itself as it is.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "core/files.h"
#include "core/setup/download.h"
#include "core/setup/release_digests.h"
#include "tests/support/errors.h"
#include "tests/support/https_fake.h"
#include "tests/support/temp_dir.h"

namespace larkspool {
namespace {

using testing::FakeRequest;
using testing::FakeResponse;
using testing::thrown_by;

// Read before the tests start, so the source tree has to be at the path that was compiled in.
const std::string table_source = read_file(LARKSPOOL_SOURCE_DIR "/core/setup/manifest.cpp");

TEST(ReleaseDigests, NameEveryDownloadOfTheTableOnceButYtDlp) {
  const auto downloads = release_downloads(release_manifest());
  std::set<std::string> urls;
  for (const auto& d : downloads) urls.insert(d.url);
  EXPECT_EQ(downloads.size(), 17u);  // ffmpeg, deno, five files of each model, five add-on downloads
  // The set drops repeated addresses, so equal sizes mean that none is listed twice.
  EXPECT_EQ(urls.size(), downloads.size());
  // Entries 0 and 2 also pin the order: ffmpeg, deno, then the first file of the CPU model.
  EXPECT_EQ(downloads.at(0).name, "ffmpeg-n9.0.1-11-ge47273f4d9-linux64-gpl-9.0.tar.xz");
  EXPECT_EQ(downloads.at(2).url, "https://models.larkspool.app/models/parakeet-tdt-0.6b-v3-int8wo/decoder.int8.onnx");
  EXPECT_EQ(downloads.at(2).size, 47'233'763u);
  for (const auto& d : downloads) EXPECT_EQ(d.url.find("yt-dlp"), std::string::npos) << d.url;
}

// Digests fetched from a release server and written into a copy of the table's source are
// the ones the setup's own check accepts for those files.
TEST(ReleaseDigests, WrittenDigestsPassTheSetupsCheck) {
  testing::HttpsFake fake{{"release.example"}};
  const std::map<std::string, std::string> files = {
      {"/ffmpeg.tar.xz", "ffmpeg bytes"}, {"/models/m/tokens.txt", std::string(200'000, 't')}, {"/addon.whl", "wheel"}};
  for (const auto& [path, body] : files)
    fake.route("GET", path, [body](const FakeRequest&) { return FakeResponse::text(body); });
  ReleaseManifest m;
  m.ffmpeg.url = fake.url("/ffmpeg.tar.xz");
  m.ffmpeg.size = files.at("/ffmpeg.tar.xz").size();
  m.deno = m.ffmpeg;  // the same address counts once
  m.model_base = fake.url("/models");
  // The digests are left empty here because finding them is what the test does. 200,000 bytes
  // don't fit the fetch's 65,536-byte buffer, so this digest is put together from at least four
  // reads.
  m.cpu_model = {"m", "Model", {{"tokens.txt", 200'000, ""}}, 200'000};
  m.gpu_addon = {{"Add-on", fake.url("/addon.whl"), 5, ""}};
  auto env =
      std::make_shared<SetupEnv>(SetupEnv{m, std::make_shared<HttpClient>(fake.client_config()), system_clock()});
  CancelFlag cancel = new_cancel_flag();

  std::vector<std::pair<std::string, std::string>> digests;
  for (const ReleaseDownload& d : release_downloads(m))
    digests.emplace_back(d.url, fetch_release_digest(*env->http, d, cancel, [](uint64_t) {}));
  ASSERT_EQ(digests.size(), 3u);
  // Written twice on purpose: the second pass has to replace the three lines of the first, not add
  // to them.
  const std::string written = with_recorded_digests(with_recorded_digests(table_source, digests), digests);

  std::map<std::string, std::string> read_back;
  const std::regex line(R"re(\{"([^"]+)", "([0-9a-f]{64})"\},)re");
  // Takes in the address and the 64 hex digits of each line in the form that with_recorded_digests
  // writes.
  for (std::sregex_iterator it(written.begin(), written.end(), line), end; it != end; ++it)
    read_back[(*it)[1]] = (*it)[2];
  // Lines left over from before would bring in other addresses and raise the count above three.
  ASSERT_EQ(read_back.size(), 3u) << "written once, whatever was there before";
  testing::TempDir dir;
  for (const auto& [path, body] : files) {
    SCOPED_TRACE(path);
    // The digest comes from the rewritten source and not from the list in memory, so an error in
    // writing it would fail the download here.
    VerifiedDownload d{fake.url(path), dir / "part", dir / "file", read_back.at(fake.url(path)), body.size()};
    download_verified(*env, d, cancel, [](uint64_t) {});
    EXPECT_EQ(read_file(dir / "file"), body);
  }
}

TEST(ReleaseDigests, ADownloadOfAnotherSizeIsRefusedNamingTheFile) {
  testing::HttpsFake fake{{"release.example"}};
  fake.route("GET", "/m/encoder.onnx", [](const FakeRequest&) { return FakeResponse::text("twelve bytes"); });
  HttpClient client(fake.client_config());
  CancelFlag cancel = new_cancel_flag();
  // The body has 12 bytes, so the table is once one too high and once one too low. Both are
  // refused on the announced length, before the body is read.
  for (uint64_t size : {13, 11}) {
    ReleaseDownload d{"encoder.onnx", fake.url("/m/encoder.onnx"), size};
    EXPECT_EQ(thrown_by([&] { fetch_release_digest(client, d, cancel, [](uint64_t) {}); }).message(),
              "encoder.onnx is not the release table's " + std::to_string(size) + " bytes: the server announces 12");
  }
}

TEST(ReleaseDigests, ASourceWithoutItsMarkersIsRefused) {
  // In turn: no marker at all, both in the wrong order, and a second begin marker after a good
  // pair.
  for (const std::string text :
       {std::string("no markers"), std::string(kDigestsEnd) + "\n" + std::string(kDigestsBegin) + "\n",
        table_source + "\n" + std::string(kDigestsBegin) + "\n"}) {
    EXPECT_FALSE(thrown_by([&] { with_recorded_digests(text, {}); }).message().empty());
  }
  EXPECT_EQ(with_recorded_digests(table_source, {}), table_source);
}

}  // namespace
}  // namespace larkspool
