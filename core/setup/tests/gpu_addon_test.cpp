/*
 * Runs install_gpu_addon against a fake release server with small archives built here, then looks
 * at the folders, the progress records and the requests made. The fixture's constructor fills the
 * manifest with the sizes and digests of these bodies. The request handlers look the body up in
 * served each time, so a test can swap one between two runs. The add-on is staged in gpu.partial,
 * which must be gone after a success, a failure or a cancel, and the finished add-on stands in
 * gpu.
 */
#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <mutex>
#include <set>

#include "core/error.h"
#include "core/files.h"
#include "core/process/gpu.h"
#include "core/setup/gpu_addon.h"
#include "core/setup/tests/release_checks.h"
#include "core/sha256.h"
#include "tests/support/https_fake.h"
#include "tests/support/temp_dir.h"

namespace larkspool {
namespace {

namespace fs = std::filesystem;
using testing::FakeRequest;
using testing::FakeResponse;
using testing::names_in;
using testing::requests_for;

// One member of a test archive. With link empty it becomes a regular file holding body;
// make_archive writes the members in the order they are listed.
struct Entry {
  std::string name, body;
  std::string link = {};  // a symbolic link to this target when set
};

// An archive written by libarchive itself, so names no packer would write are possible.
std::string make_archive(const fs::path& out, const std::vector<Entry>& entries, bool zip) {
  archive* a = archive_write_new();
  if (zip) {
    archive_write_set_format_zip(a);
    // Stored members stand in the archive byte for byte, which lets the damage test find
    // "cublas-bytes" in the wheel and change one letter of it.
    archive_write_set_options(a, "zip:compression=store");
  } else {
    archive_write_set_format_pax_restricted(a);
    archive_write_add_filter_bzip2(a);
  }
  EXPECT_EQ(archive_write_open_filename(a, out.c_str()), ARCHIVE_OK);
  for (const Entry& e : entries) {
    archive_entry* ae = archive_entry_new();
    archive_entry_set_pathname(ae, e.name.c_str());
    if (e.link.empty()) {
      archive_entry_set_filetype(ae, AE_IFREG);
      archive_entry_set_perm(ae, 0644);
      // A tar header carries the size ahead of the data, so it has to be known before the header
      // is written.
      archive_entry_set_size(ae, la_int64_t(e.body.size()));
    } else {
      archive_entry_set_filetype(ae, AE_IFLNK);
      archive_entry_set_perm(ae, 0777);
      archive_entry_set_symlink(ae, e.link.c_str());
    }
    EXPECT_EQ(archive_write_header(a, ae), ARCHIVE_OK) << e.name;
    if (!e.body.empty()) archive_write_data(a, e.body.data(), e.body.size());
    archive_entry_free(ae);
  }
  // Closing writes the end of the archive, for a ZIP its central directory, so the file must not
  // be read back before this.
  archive_write_close(a);
  archive_write_free(a);
  return read_file(out);
}

// A loopback release server with the add-on's five downloads (decoys inside) and the fp16
// model's five files.
struct GpuServer : ::testing::Test {
  testing::TempDir dir;
  testing::HttpsFake fake{{"release.example"}};
  LibraryFolders folders{dir / "lib", dir / "lib", std::nullopt};
  std::shared_ptr<SetupEnv> env = std::make_shared<SetupEnv>();
  std::map<std::string, std::string> served;
  std::mutex served_mutex;
  // The order counts: bodies, titles and manifest entries are matched by index, and the damage
  // test picks entry 1 for cudart and entry 2 for cublas.
  std::vector<std::string> addon_paths = {"/sherpa.tar.bz2", "/cudart.whl", "/cublas.whl", "/curand.whl", "/cudnn.whl"};
  CancelFlag cancel = new_cancel_flag();
  std::vector<Json> records;
  std::function<void(const Json&)> on_record;

  GpuServer() {
    std::vector<std::string> bodies;
    // Three of these members are to be installed: the versioned library, the link to it and the
    // shared provider. The TensorRT provider, the sherpa library, the header and the link that
    // points out of its own folder have to stay out.
    bodies.push_back(
        make_archive(dir / "sherpa.tar.bz2",
                     {{"pkg/lib/libonnxruntime.so.1.28.2", "ort"},
                      {"pkg/lib/libonnxruntime.so", "", "libonnxruntime.so.1.28.2"},
                      {"pkg/lib/libonnxruntime_providers_shared.so", "shared"},
                      {"pkg/lib/libonnxruntime_providers_tensorrt.so", "trt"},
                      {"pkg/lib/libsherpa-onnx-c-api.so", "sherpa"},
                      {"pkg/lib/libonnxruntime_providers_cuda.so", "", "../elsewhere/libonnxruntime_providers_cuda.so"},
                      {"pkg/include/onnxruntime_c_api.h", "header"}},
                     false));
    // Only libcudart.so.12 is to be installed from this wheel. The others each break one rule: a
    // link, a path with "..", an absolute path, a folder other than nvidia, a TensorRT library and
    // a header.
    bodies.push_back(make_archive(dir / "cudart.whl",
                                  {{"nvidia/cuda_runtime/lib/libcudart.so.12", "cudart"},
                                   {"nvidia/cuda_runtime/lib/libcudart.so", "", "libcudart.so.12"},
                                   {"nvidia/../x.so", "climbs out"},
                                   {"/nvidia/abs.so", "absolute"},
                                   {"other/libother.so", "not nvidia"},
                                   {"nvidia/cuda_runtime/lib/libcudart_tensorrt.so", "trt"},
                                   {"nvidia/cuda_runtime/include/cuda.h", "header"}},
                                  true));
    bodies.push_back(make_archive(dir / "cublas.whl", {{"nvidia/cublas/lib/libcublas.so.12", "cublas-bytes"}}, true));
    bodies.push_back(make_archive(dir / "curand.whl", {{"nvidia/curand/lib/libcurand.so.10", "curand"}}, true));
    bodies.push_back(make_archive(dir / "cudnn.whl", {{"nvidia/cudnn/lib/libcudnn.so.9", "cudnn"}}, true));
    ReleaseManifest& m = env->manifest;
    const char* titles[] = {"ONNX Runtime", "CUDA runtime", "cuBLAS", "cuRAND", "cuDNN"};
    for (size_t i = 0; i < 5; ++i) {
      // Size and digest come from the archive just built, so an unchanged body passes both checks
      // whatever bytes libarchive wrote.
      m.gpu_addon.push_back({titles[i], fake.url(addon_paths[i]), bodies[i].size(), to_hex(sha256(bodies[i]))});
      m.gpu_addon_bytes += bodies[i].size();
      served[addon_paths[i]] = bodies[i];
    }
    m.model_base = fake.url("/models");
    m.gpu_model.folder = "parakeet-tdt-0.6b-v3-fp16";
    m.gpu_model.title = "Parakeet fp16";
    const char* names[] = {"decoder.fp16.onnx", "encoder.fp16.onnx", "encoder.fp16.weights", "joiner.fp16.onnx",
                           "tokens.txt"};
    for (const char* n : names) {
      // Each file gets its own content, such as "model tokens.txt" with 16 bytes, so files mixed
      // up with each other would fail their digests.
      std::string body = std::string("model ") + n;
      m.gpu_model.files.push_back({n, body.size(), to_hex(sha256(body))});
      m.gpu_model.download_bytes += body.size();
      served["/models/parakeet-tdt-0.6b-v3-fp16/" + std::string(n)] = body;
    }
    // Makes the manifest's sum 1024 bytes larger than the files really are. The last record must
    // show done equal to total all the same, so it can't be a plain count of received bytes.
    m.gpu_model.download_bytes += 1024;
    // The handler keeps a copy of the path, not of the body, and reads served under the lock at
    // request time. A body replaced later is therefore what the next request gets.
    for (const auto& [p, body] : served)
      fake.route("GET", p, [this, p = p](const FakeRequest&) {
        std::lock_guard held(served_mutex);
        return FakeResponse::text(served.at(p));
      });
    env->http = std::make_shared<HttpClient>(fake.client_config());
    env->clock = system_clock();
  }

  void run() {
    // There is no slot, so records go to the lambda alone. The real clock drives the throttle, so
    // how many records one step yields depends on timing; a change of step is always recorded.
    ProgressEmitter progress(
        [this](std::string_view, const Json& j) {
          records.push_back(j);
          if (on_record) on_record(j);
        },
        "gpu-progress", nullptr, system_clock());
    install_gpu_addon({folders, env, cancel, &progress, {}});
  }
  // Runs the install and turns the outcome into text: empty for success, "canceled" for a cancel,
  // otherwise the error's message.
  std::string failure() {
    try {
      run();
    } catch (const std::exception& e) {
      return is_canceled(e) ? "canceled" : as_error(e).message();
    }
    return "";
  }
  fs::path gpu() { return folders.storage / "gpu"; }
  fs::path partial() { return folders.storage / "gpu.partial"; }
};

// The members' folders are dropped on the way: nvidia/cublas/lib/libcublas.so.12 lands as
// gpu/lib/libcublas.so.12. The comparison covers the whole set of names, so one decoy too many
// fails it.
TEST_F(GpuServer, DecoysStayOutAndTheLibrariesLandFlatWithTheMarkerAndTheModel) {
  EXPECT_EQ(failure(), "");
  EXPECT_EQ(names_in(gpu()), (std::set<std::string>{"installed", "lib"}));
  EXPECT_EQ(read_file(gpu() / "installed"), "2");
  EXPECT_EQ(names_in(gpu() / "lib"), (std::set<std::string>{"libonnxruntime.so", "libonnxruntime.so.1.28.2",
                                                            "libonnxruntime_providers_shared.so", "libcudart.so.12",
                                                            "libcublas.so.12", "libcurand.so.10", "libcudnn.so.9"}));
  EXPECT_TRUE(fs::is_symlink(gpu() / "lib/libonnxruntime.so"));
  // The link keeps its relative target, so it still points to its neighbour after staging has
  // become the final folder.
  EXPECT_EQ(fs::read_symlink(gpu() / "lib/libonnxruntime.so"), "libonnxruntime.so.1.28.2");
  EXPECT_EQ(read_file(gpu() / "lib/libcublas.so.12"), "cublas-bytes");
  EXPECT_FALSE(fs::exists(partial()));
  EXPECT_FALSE(fs::exists(folders.storage / "x.so"));
  EXPECT_TRUE(model_complete(folders.storage / "models", env->manifest.gpu_model));
  EXPECT_FALSE(fs::exists(folders.storage / "models/.parakeet-tdt-0.6b-v3-fp16.partial"));

  const uint64_t total = env->manifest.gpu_addon_bytes + env->manifest.gpu_model.download_bytes;
  // The closing step has a text of its own, so the throttle can't hold it back and it is the last
  // record. Parts are counted across both groups: five add-on downloads and five model files make
  // 10.
  const Json& last = records.back();
  EXPECT_EQ(last.dump(), Json({{"done", total},
                               {"file_done", 0},
                               {"file_size", nullptr},
                               {"part", 10},
                               {"parts", 10},
                               {"step", "Every file matches its SHA\u2011256"},
                               {"total", total}})
                             .dump());
  // A set folds the repeated records of a step into one. Part 5 is the last add-on download, part
  // 6 the first model file and part 10 the last.
  std::set<std::pair<std::string, uint64_t>> steps;
  for (const Json& r : records) steps.insert({r["step"].get<std::string>(), r["part"].get<uint64_t>()});
  EXPECT_TRUE(steps.count({"cuDNN matches its SHA\u2011256 \u00b7 unpacking", 5}));
  EXPECT_TRUE(steps.count({"Downloading Parakeet fp16 \u00b7 decoder.fp16.onnx", 6}));
  EXPECT_TRUE(steps.count({"tokens.txt matches its SHA\u2011256", 10}));

  // Everything there: one end record of nothing, and no request.
  records.clear();
  size_t before = fake.requests().size();
  EXPECT_EQ(failure(), "");
  EXPECT_EQ(fake.requests().size(), before);
  // The closing record is still sent when there is nothing to do, with zeros for done, part and
  // total.
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["total"], 0);
  EXPECT_EQ(records[0]["part"], 0);
  EXPECT_EQ(records[0]["done"], 0);
}

TEST_F(GpuServer, DamagedDownloadsFailWithTheirTextAndLeaveNoStaging) {
  std::string cublas = served.at("/cublas.whl");
  std::string bad_crc = cublas;
  bad_crc[bad_crc.find("cublas-bytes")] = 'C';  // stored data no longer matches its CRC
  struct Case {
    std::string what, path, body, text;
    bool fix_digest;
  };
  const std::string damaged = "A download was damaged or changed on the way, so Larkspool threw it away. Try again.";
  // Each case reaches a later check than the one before. An extra byte breaks the size, and a
  // changed letter keeps the size but breaks the digest. With the digest recomputed for the
  // changed wheel the download passes, and the ZIP's own CRC stops it during unpacking.
  const Case cases[] = {
      {"extra bytes", "/cudart.whl", served.at("/cudart.whl") + "x", damaged, false},
      {"wrong digest", "/cublas.whl", bad_crc, damaged, false},
      {"bad CRC", "/cublas.whl", bad_crc, "ZIP bad CRC", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string original = served.at(c.path);
    AddonDownload& d = env->manifest.gpu_addon[c.path == "/cudart.whl" ? 1 : 2];
    // The entry is kept whole and put back at the end of the pass, because all cases share one
    // manifest.
    AddonDownload kept = d;
    if (c.fix_digest) d.sha256 = to_hex(sha256(c.body));
    {
      // The lock ends with this block: held during the run, it would block the handler that has to
      // serve the body.
      std::lock_guard held(served_mutex);
      served[c.path] = c.body;
    }
    EXPECT_TRUE(failure().starts_with(c.text)) << failure();
    EXPECT_FALSE(fs::exists(partial()));
    EXPECT_FALSE(fs::exists(gpu()));
    std::lock_guard held(served_mutex);
    served[c.path] = original;
    d = kept;
  }
}

// The cancel falls in the fourth of five add-on downloads, after three have been unpacked, and
// none of them is kept.
TEST_F(GpuServer, ACancelDuringAWheelRemovesTheStagingAndTheNextRunStartsAtPartOne) {
  on_record = [&](const Json& j) {
    // Raised from inside the progress callback, so the cancel comes at the same step on every run,
    // whatever the timing.
    if (j["step"] == "Downloading cuRAND") raise_flag(cancel);
  };
  EXPECT_EQ(failure(), "canceled");
  EXPECT_FALSE(fs::exists(partial()));
  EXPECT_FALSE(fs::exists(gpu()));

  on_record = nullptr;
  // A raised flag would cancel the next run as well, so that run gets a new one.
  cancel = new_cancel_flag();
  EXPECT_EQ(failure(), "");
  // One request from the canceled run and one from the second, which shows that the first archive
  // was fetched again.
  EXPECT_EQ(requests_for(fake, "/sherpa.tar.bz2"), 2u);
  EXPECT_TRUE(gpu_addon_installed(gpu()));
}

}  // namespace
}  // namespace larkspool
