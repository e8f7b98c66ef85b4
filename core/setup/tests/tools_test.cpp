/*
 * Runs install_tools and update_ytdlp against a fake release server and checks the files left
 * behind, the steps reported and the requests made. The fixture builds its archives with the
 * system's tar and zip and then points PATH at an empty folder, so the runs can't find the
 * machine's own programs through it. Handlers answer with what served holds at the time of the
 * request, which lets a test swap a body, run again and put it back.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <set>

#include "core/error.h"
#include "core/files.h"
#include "core/setup/manifest.h"
#include "core/setup/tests/release_checks.h"
#include "core/setup/tools.h"
#include "core/setup/ytdlp_update.h"
#include "core/sha256.h"
#include "tests/support/https_fake.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/throwaway_key.h"

namespace larkspool {
namespace {

namespace fs = std::filesystem;
using testing::FakeRequest;
using testing::FakeResponse;
using testing::names_in;
using testing::requests_for;

// A release server with generated fixtures: a signed yt-dlp list, an ffmpeg tar.xz, a deno
// zip and a five-file model, and a manifest that points at it.
struct ReleaseServer : ::testing::Test {
  testing::TempDir dir;
  // Optional so that a test can lift it for a while: the tampering test does this to call tar once
  // more.
  std::optional<testing::ScopedEnv> path;  // set once the fixtures are made with tar and zip
  testing::HttpsFake fake{{"release.example"}};
  testing::ThrowawayKey key;
  // A script that prints its version. It runs under the empty PATH too, because /bin/sh is a full
  // path and echo is built into the shell.
  std::string ytdlp = "#!/bin/sh\necho 2025.01.01\n";
  std::string list, signature, ffmpeg_archive, deno_archive;
  std::vector<std::string> model_bytes = {"decoder", "encoder", std::string(300000, 'w'), "joiner", "tokens"};
  std::map<std::string, std::string> served;  // path -> body
  LibraryFolders folders{dir / "lib", dir / "lib", std::nullopt};
  std::shared_ptr<SetupEnv> env = std::make_shared<SetupEnv>();

  // Runs cmd in the shell and returns the bytes of the file it made. The command itself has to
  // write to dir / name, since nothing here passes the name on to it.
  std::string tool_archive(const std::string& cmd, const std::string& name) {
    fs::path out = dir / name;
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return read_file(out);
  }

  ReleaseServer() {
    fs::create_directories(dir / "empty-path");
    fs::create_directories(dir / "src/ffmpeg-build/bin");
    write_file_atomic(dir / "src/ffmpeg-build/bin/ffmpeg", "ffmpeg program");
    write_file_atomic(dir / "src/deno", "deno program");
    std::string src = (dir / "src").string();
    // The member's path becomes ffmpeg-build/bin/ffmpeg, while the manifest below gives only its
    // end, /bin/ffmpeg.
    ffmpeg_archive = tool_archive("tar -cJf '" + (dir / "ffmpeg.tar.xz").string() + "' -C '" + src + "' ffmpeg-build",
                                  "ffmpeg.tar.xz");
    deno_archive = tool_archive("cd '" + src + "' && zip -q '" + (dir / "deno.zip").string() + "' deno", "deno.zip");
    // The first line is a decoy whose name begins with the wanted one. A lookup by prefix would
    // take its digest, 64 times f, and refuse the good program.
    list = std::string(64, 'f') + "  yt-dlp_linux.zip\n" + to_hex(sha256(ytdlp)) + "  yt-dlp_linux\n";
    // The signature covers these exact bytes, so a test that changes the list has to sign it again
    // to get past the signature check.
    signature = key.sign(list);

    ReleaseManifest& m = env->manifest;
    m.ytdlp_folder = fake.url("/yt-dlp/download");
    m.ytdlp_key = key.armoured_public_key();
    m.ffmpeg = {"ffmpeg",      "FFmpeg 9.0.1",        fake.url("/ffmpeg.tar.xz"), to_hex(sha256(ffmpeg_archive)),
                "/bin/ffmpeg", ffmpeg_archive.size(), ArchiveKind::tar_xz};
    m.deno = {"deno", "Deno 2.9.7",        fake.url("/deno.zip"), to_hex(sha256(deno_archive)),
              "deno", deno_archive.size(), ArchiveKind::zip};
    m.model_base = fake.url("/models/");
    m.cpu_model.folder = "parakeet-tdt-0.6b-v3-int8wo";
    m.cpu_model.title = "Parakeet";
    const char* names[] = {"decoder.int8.onnx", "encoder.int8.onnx", "encoder.int8.weights", "joiner.int8.onnx",
                           "tokens.txt"};
    for (size_t i = 0; i < 5; ++i) {
      m.cpu_model.files.push_back({names[i], model_bytes[i].size(), to_hex(sha256(model_bytes[i]))});
      // The manifest's total is the sum of the five bodies, so it stays right when a body in
      // model_bytes changes.
      m.cpu_model.download_bytes += model_bytes[i].size();
      served["/models/parakeet-tdt-0.6b-v3-int8wo/" + std::string(names[i])] = model_bytes[i];
    }
    env->http = std::make_shared<HttpClient>(fake.client_config());
    env->clock = system_clock();
    served["/yt-dlp/download/SHA2-256SUMS"] = list;
    served["/yt-dlp/download/SHA2-256SUMS.sig"] = signature;
    served["/yt-dlp/download/yt-dlp_linux"] = ytdlp;
    served["/ffmpeg.tar.xz"] = ffmpeg_archive;
    served["/deno.zip"] = deno_archive;
    for (const auto& [p, body] : served) serve(p);
    // Has to come after both archives, since tar and zip are found through PATH.
    path.emplace("PATH", (dir / "empty-path").string());
  }

  void serve(const std::string& p) {
    fake.route("GET", p, [this, p](const FakeRequest&) {
      // Requests and replace use the same lock, so a body can't be swapped while a handler copies
      // it.
      std::lock_guard held(served_mutex);
      return FakeResponse::text(served.at(p));
    });
  }
  void replace(const std::string& p, std::string body) {
    std::lock_guard held(served_mutex);
    served[p] = std::move(body);
  }
  std::mutex served_mutex;

  // Records of the run, in order, as (item, step).
  std::vector<std::pair<std::string, std::string>> steps;
  std::mutex steps_mutex;
  CancelFlag cancel = new_cancel_flag();
  std::function<void(const Json&)> on_record;
  int wakes = 0;

  void run() {
    ProgressEmitter progress(
        [this](std::string_view, const Json& j) {
          // on_record is called with this lock held too, so a callback must not take steps_mutex
          // itself.
          std::lock_guard held(steps_mutex);
          // How many records one step yields depends on the throttle and the clock. Folding
          // neighbours with the same step into one gives a list that can be compared exactly.
          if (steps.empty() || steps.back().second != j["step"])
            steps.emplace_back(j["item"].get<std::string>(), j["step"].get<std::string>());
          if (on_record) on_record(j);
        },
        "setup-progress", nullptr, system_clock());
    install_tools({folders, env, cancel, &progress, [this] { ++wakes; }});
  }
};

TEST_F(ReleaseServer, AFullRunInstallsEveryToolAndTheModelWithItsExactSteps) {
  run();
  fs::path bin = folders.storage / "bin";
  // names_in lists hidden files as well, so a temporary file left in the folder would fail this.
  EXPECT_EQ(names_in(bin), (std::set<std::string>{"deno", "ffmpeg", "yt-dlp"}));
  EXPECT_EQ(read_file(bin / "yt-dlp"), ytdlp);
  EXPECT_EQ(read_file(bin / "ffmpeg"), "ffmpeg program");
  EXPECT_EQ(read_file(bin / "deno"), "deno program");
  struct stat st;
  ASSERT_EQ(::stat((bin / "yt-dlp").c_str(), &st), 0);
  // The mask keeps the permission bits and the set-user-ID, set-group-ID and sticky bits, so the
  // mode has to be exactly 0755.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  // Only the finished folder may remain; the hidden .partial one would show up here.
  EXPECT_EQ(names_in(folders.storage / "models"), (std::set<std::string>{"parakeet-tdt-0.6b-v3-int8wo"}));
  EXPECT_TRUE(model_complete(folders.storage / "models", env->manifest.cpu_model));
  EXPECT_EQ(wakes, 1);

  // The order is part of the check: yt-dlp, ffmpeg, the model's files in the manifest's order, and
  // deno last. Each file's matching step has to come before the next download begins.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"yt-dlp", "Checking yt-dlp's release signature"},
      {"yt-dlp", "Downloading yt-dlp"},
      {"yt-dlp", "yt-dlp matches its signed SHA\u2011256 \u00b7 installing"},
      {"ffmpeg", "Downloading FFmpeg 9.0.1"},
      {"ffmpeg", "FFmpeg 9.0.1 matches its SHA\u2011256 \u00b7 unpacking"},
      {"model", "Downloading Parakeet \u00b7 decoder.int8.onnx"},
      {"model", "decoder.int8.onnx matches its SHA\u2011256"},
      {"model", "Downloading Parakeet \u00b7 encoder.int8.onnx"},
      {"model", "encoder.int8.onnx matches its SHA\u2011256"},
      {"model", "Downloading Parakeet \u00b7 encoder.int8.weights"},
      {"model", "encoder.int8.weights matches its SHA\u2011256"},
      {"model", "Downloading Parakeet \u00b7 joiner.int8.onnx"},
      {"model", "joiner.int8.onnx matches its SHA\u2011256"},
      {"model", "Downloading Parakeet \u00b7 tokens.txt"},
      {"model", "tokens.txt matches its SHA\u2011256"},
      {"deno", "Downloading Deno 2.9.7"},
      {"deno", "Deno 2.9.7 matches its SHA\u2011256 \u00b7 unpacking"},
  };
  EXPECT_EQ(steps, expected);

  // A second run finds everything and sends nothing.
  steps.clear();
  size_t before = fake.requests().size();
  run();
  EXPECT_TRUE(steps.empty());
  EXPECT_EQ(fake.requests().size(), before);
  // The callback runs once per run, even when there was nothing to install.
  EXPECT_EQ(wakes, 2);
}

TEST_F(ReleaseServer, TamperedDownloadsAreRefusedWithTheirTextAndInstallNothing) {
  testing::ThrowawayKey other;
  struct Case {
    std::string what, path, body, text;
  };
  // Brings the real PATH back for one tar call. The archive it makes is sound but holds deno where
  // ffmpeg is expected.
  path.reset();
  std::string member_missing = tool_archive(
      "tar -cJf '" + (dir / "empty.tar.xz").string() + "' -C '" + (dir / "src").string() + "' deno", "empty.tar.xz");
  path.emplace("PATH", (dir / "empty-path").string());
  const std::string damaged = "A download was damaged or changed on the way, so Larkspool threw it away. Try again.";
  // Each case is stopped by another check. The wrong digest case serves a script as long as the
  // real one, so its size fits and only the digest tells them apart. The bad signature is a real
  // signature of the unchanged list, made with another key.
  const Case cases[] = {
      {"bad signature", "/yt-dlp/download/SHA2-256SUMS.sig", other.sign(list),
       "The video downloader couldn't be checked, so it wasn't installed. Try again later. "},
      {"no entry", "/yt-dlp/download/SHA2-256SUMS", "", "yt-dlp's checksum list has no entry for yt-dlp_linux"},
      {"extra bytes", "/ffmpeg.tar.xz", ffmpeg_archive + "x", damaged},
      {"wrong digest", "/yt-dlp/download/yt-dlp_linux", "#!/bin/sh\necho 2025.01.02\n", damaged},
      {"member missing", "/ffmpeg.tar.xz", member_missing, "ffmpeg wasn't where expected in its download"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir fresh;
    // Each case starts with empty folders; otherwise a yt-dlp installed by an earlier case would
    // still be there.
    folders = {fresh.path(), fresh.path(), std::nullopt};
    std::string original = served.at(c.path);
    std::string body = c.body;
    if (c.what == "no entry") {  // a list that names other files only, signed all the same
      body = std::string(64, 'f') + "  yt-dlp_linux.zip\n";
      replace("/yt-dlp/download/SHA2-256SUMS.sig", key.sign(body));
    }
    if (c.what == "member missing")
      env->manifest.ffmpeg.sha256 = to_hex(sha256(body)), env->manifest.ffmpeg.size = body.size();
    replace(c.path, body);
    try {
      run();
      ADD_FAILURE() << "no failure";
    } catch (const Error& e) {
      EXPECT_TRUE(e.message().starts_with(c.text)) << e.message();
    }
    EXPECT_FALSE(fs::exists(fresh / "bin" / "ffmpeg"));
    EXPECT_FALSE(fs::exists(fresh / "models" / "parakeet-tdt-0.6b-v3-int8wo"));
    std::set<std::string> left = names_in(fresh / "bin");
    // yt-dlp is installed first, so the ffmpeg cases may leave it behind. The cases that tamper
    // with yt-dlp itself must not, which is checked below.
    left.erase("yt-dlp");  // installed before ffmpeg's step failed
    EXPECT_TRUE(left.empty()) << *left.begin();
    if (c.path.starts_with("/yt-dlp")) {
      EXPECT_FALSE(fs::exists(fresh / "bin" / "yt-dlp"));
    }
    replace(c.path, original);
    // The "no entry" case signed a list of its own. The signature is put back after every case, so
    // that it matches the restored list again.
    replace("/yt-dlp/download/SHA2-256SUMS.sig", signature);
    env->manifest.ffmpeg.sha256 = to_hex(sha256(ffmpeg_archive));
    env->manifest.ffmpeg.size = ffmpeg_archive.size();
  }
}

TEST_F(ReleaseServer, ACancelInTheModelStepKeepsTheVerifiedFilesAndTheRerunFetchesOnlyTheRest) {
  const std::string weights = "/models/parakeet-tdt-0.6b-v3-int8wo/encoder.int8.weights";
  on_record = [&](const Json& j) {
    // Raised as the third of five files begins, with the first two already checked.
    if (j["step"] == "Downloading Parakeet \u00b7 encoder.int8.weights") raise_flag(cancel);
  };
  try {
    run();
    ADD_FAILURE() << "no failure";
  } catch (const Error& e) {
    EXPECT_TRUE(is_canceled(e)) << e.message();
  }
  fs::path staging = folders.storage / "models" / ".parakeet-tdt-0.6b-v3-int8wo.partial";
  // Exactly the two finished files: nothing of the interrupted third may lie in the staging
  // folder.
  EXPECT_EQ(names_in(staging), (std::set<std::string>{"decoder.int8.onnx", "encoder.int8.onnx"}));

  on_record = nullptr;
  cancel = new_cancel_flag();
  steps.clear();
  run();
  EXPECT_TRUE(model_complete(folders.storage / "models", env->manifest.cpu_model));
  EXPECT_FALSE(fs::exists(staging));
  EXPECT_EQ(requests_for(fake, "/models/parakeet-tdt-0.6b-v3-int8wo/decoder.int8.onnx"), 1u);
  // One request from the canceled run and one from the rerun. The decoder above was asked for once
  // in both runs together, so the rerun took it from staging.
  EXPECT_EQ(requests_for(fake, weights), 2u);
  EXPECT_EQ(requests_for(fake, "/models/parakeet-tdt-0.6b-v3-int8wo/tokens.txt"), 1u);
  // yt-dlp and ffmpeg were installed by the first run and report nothing now. The kept decoder
  // goes straight to its matching step, with no download step before it.
  EXPECT_EQ(steps.front(),
            (std::pair<std::string, std::string>{"model", "decoder.int8.onnx matches its SHA\u2011256"}));
}

// With no network no name resolves: that is no link to the local network.
TEST_F(ReleaseServer, OfflineTheDownloadSaysItCouldNotReachTheHost) {
  // yt-dlp comes first in the run, so this one address is enough to make it fail before any other
  // download.
  env->manifest.ytdlp_folder = "https://offline.example/yt-dlp/download";
  std::string message;
  try {
    run();
  } catch (const Error& e) {
    message = e.message();
  }
  // If the run doesn't throw, message stays empty and this check fails.
  EXPECT_NE(message.find("Couldn't reach offline.example. Check your internet connection and try again."),
            std::string::npos)
      << message;
  EXPECT_EQ(message.find("local network"), std::string::npos) << message;
  EXPECT_FALSE(fs::exists(folders.storage / "bin" / "yt-dlp"));
}

TEST_F(ReleaseServer, TheUpdateInstallsOnlyANewerYtDlp) {
  struct Case {
    std::string installed, answer;
  };
  const std::string refused = "The published yt-dlp is older than the one installed, so it wasn't installed.";
  const std::string updated = "Updated yt-dlp to 2025.01.01 \u00b7 signature and SHA\u2011256 checked";
  // The server publishes 2025.01.01. An installed 2025.02.01 is newer and stays, as does the same
  // version with other bytes; 2024.12.31 is older and gives way. The others tell no version: one
  // exits with 1, one prints a word and one can't be run. The ELF text is in two pieces because E
  // is a hex digit and would otherwise be read as part of the \x7f escape.
  const Case cases[] = {
      {"#!/bin/sh\necho 2025.02.01\n", refused},   // a replayed older list
      {"#!/bin/sh\necho 2025.01.01 \n", refused},  // the same version, other bytes
      {"#!/bin/sh\necho 2024.12.31\n", updated},
      // An installed build that tells no version is no reason to keep it.
      {"#!/bin/sh\necho 'Traceback (most recent call last):' >&2\nexit 1\n", updated},
      {"#!/bin/sh\necho nightly\n", updated},
      {std::string("\x7f"
                   "ELF",
                   4) +
           " cut short",
       updated},
  };
  fs::path bin = folders.storage / "bin";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.installed);
    fs::create_directories(bin);
    write_file_atomic(bin / "yt-dlp", c.installed);
    // Needs the execute bit, since the installed program is run to learn its version.
    fs::permissions(bin / "yt-dlp", fs::perms(0755));
    std::string answer;
    try {
      answer = update_ytdlp(*env, bin, [](std::string_view, const Json&) {});
    } catch (const Error& e) {
      // Success comes back as text and a refusal as an Error; both end up in answer, so one
      // comparison serves all cases.
      answer = e.message();
    }
    EXPECT_EQ(answer, c.answer);
    // A refusal must leave the installed bytes as they were, not just report the right text.
    EXPECT_EQ(read_file(bin / "yt-dlp"), c.answer == refused ? c.installed : ytdlp);
    // Nothing but the program may remain, so a temporary file from either outcome fails the case.
    EXPECT_EQ(names_in(bin), (std::set<std::string>{"yt-dlp"}));
  }
}

}  // namespace
}  // namespace larkspool
