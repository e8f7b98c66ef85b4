// The updater plugin against a loopback release server with a key made for the test: the
// check's answers, the download's events, the refusals that leave nothing installed, a stall,
// and one operation at a time.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/files.h"
#include "core/install/base64.h"
#include "core/install/messages.h"
#include "core/install/minisign_sign.h"
#include "core/install/update_manifest.h"
#include "core/text.h"
#include "shell/messages.h"
#include "shell/tests/recorded.h"
#include "shell/updater.h"
#include "tests/support/https_fake.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace larkspool::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using larkspool::testing::FakeRequest;
using larkspool::testing::FakeResponse;
using larkspool::testing::HttpsFake;
using larkspool::testing::ScopedEnv;
using larkspool::testing::TempDir;
using shell::testing::Recorded;
using shell::testing::recording_responder;

// A copy of the recorded status and body, taken under the lock, so tests can compare it freely.
struct Answer {
  int status = 0;
  std::string body;
};

// Member order matters: the client is built from the fake server's configuration and the variables
// from the folder's path. Destruction runs backwards, so the environment is restored before the
// folder goes.
struct ReleaseServer : ::testing::Test {
  HttpsFake fake{{"downloads.example"}};
  HttpClient client{fake.client_config()};
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  MinisignSecretKey secret = make_minisign_key();
  TempDir dir;
  // The updater makes its download folder under the system's temporary path, which follows TMPDIR.
  // Pointing that here lets a test see whether anything was left behind.
  ScopedEnv tmp{"TMPDIR", (dir / "tmp").string()};
  // A pkexec that records its arguments and keeps a copy of the package it was handed.
  ScopedEnv path{"PATH", (dir / "bin").string() + ":" + std::getenv("PATH")};
  // An AppImage install overwrites the file this variable names, here a dummy whose content shows
  // whether it was replaced.
  ScopedEnv image{"APPIMAGE", (dir / "Larkspool.AppImage").string()};
  // Read through a callback at each check, so a test can change it after the updater was made.
  PackageKind kind = PackageKind::Deb;
  // 16 + 300,000 = 300,016 bytes, which at 65,536 a piece is four full pieces and a fifth of
  // 37,872.
  const std::string package = "larkspool 0.8.0\n" + std::string(300'000, 'p');  // several pieces

  // Guards events, which the updater's thread appends to while the test's thread reads.
  std::mutex mutex;
  std::vector<Json> events;

  void SetUp() override {
    fs::create_directories(dir / "tmp");
    fs::create_directories(dir / "bin");
    // One argument goes on each line so the test can split them again. The first is the apt-get
    // path, which makes the package the fifth. It has to be copied while the script runs, because
    // a successful install deletes the download.
    write_file_atomic(dir / "bin/pkexec", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (dir / "pkexec-args").string() +
                                              "'\ncp \"$5\" '" + (dir / "installed").string() + "'\n");
    // A search along PATH takes only executable files, so without this bit the fake would be
    // passed over.
    fs::permissions(dir / "bin/pkexec", fs::perms(0755));
    write_file_atomic(dir / "Larkspool.AppImage", "old image");
    publish("0.8.0", "0.8.0", package);
  }

  // The manifest names `version`; its package (served as is) is signed as `signed_version`.
  void publish(const std::string& version, const std::string& signed_version, const std::string& served,
               std::optional<MinisignSecretKey> signer = std::nullopt) {
    // The signature is made over `package` even when `served` differs; that is how a test gets a
    // download that does not match its signature. Without a signer the fixture's key is used, the
    // one the updater is configured with.
    const std::string sig = encode_base64(minisign_sign(
        package, update_trusted_comment(1765843200, "larkspool.deb", signed_version), signer.value_or(secret)));
    // Both platforms lead to the same bytes and signature, so a test can run for either kind
    // without publishing again.
    const Json manifest{{"version", version},
                        {"notes", "Faster search."},
                        {"pub_date", "2026-12-01T10:00:00Z"},
                        {"platforms",
                         {{"linux-x86_64-deb", {{"url", fake.url("/l.deb")}, {"signature", sig}}},
                          {"linux-x86_64-appimage", {{"url", fake.url("/l.deb")}, {"signature", sig}}}}}};
    fake.route("GET", "/releases/latest.json",
               [text = write_json(manifest)](const FakeRequest&) { return FakeResponse::text(text); });
    fake.route("GET", "/l.deb", [served](const FakeRequest&) {
      FakeResponse r = FakeResponse::text(served);
      r.piece_size = 65536;
      return r;
    });
  }

  // The callbacks capture the fixture and the client is passed as a plain pointer, so the updater
  // must not outlive the fixture. Manifests are weighed against the running version 0.7.3 set
  // here.
  Updater make_updater() {
    Updater::Setup s;
    s.config = {fake.url("/releases/latest.json"), encode_base64(minisign_public_key_text(public_key_of(secret)))};
    s.running_version = "0.7.3";
    s.package_kind = [this] { return kind; };
    s.client = &client;
    s.clock = clock;
    // Called on the updater's thread, hence the lock.
    s.progress = [this](const Json& p) {
      std::lock_guard lock(mutex);
      events.push_back(p);
    };
    return Updater(std::move(s));
  }

  std::shared_ptr<Recorded> start(Updater& u, const std::string& op) {
    auto r = std::make_shared<Recorded>();
    // True means only that the operation's name is known. A refusal because another one is running
    // also returns true and arrives as an answer.
    EXPECT_TRUE(u.start(op, recording_responder("plugin:updater|" + op, r)));
    return r;
  }
  Answer run(Updater& u, const std::string& op) {
    auto r = start(u, op);
    // The wait is on the real clock. If it runs out, the test is marked failed and the Answer
    // holds status 0 and an empty body.
    EXPECT_TRUE(r->wait(60s)) << op;
    std::lock_guard lock(r->mutex);
    return {r->status, r->body};
  }
  // Returns a copy, so the caller can go through it while further events arrive.
  std::vector<Json> seen() {
    std::lock_guard lock(mutex);
    return events;
  }
  // Covers both kinds at once: pkexec never ran, no package was copied, the old image is
  // untouched, and the temporary folder holds no leftover download.
  bool nothing_installed() {
    return !fs::exists(dir / "pkexec-args") && !fs::exists(dir / "installed") &&
           read_file(dir / "Larkspool.AppImage") == "old image" && fs::is_empty(dir / "tmp");
  }
};

// Compared as text, so the order of the keys counts as well as their values.
const std::string kFound =
    R"({"currentVersion":"0.7.3","version":"0.8.0","date":"2026-12-01T10:00:00Z","body":"Faster search."})";

// Equal and older versions both answer null. By SemVer a pre-release ranks below its release, so
// 0.7.3-rc.1 is older than the running 0.7.3.
TEST_F(ReleaseServer, TheCheckAnswersNullUnlessTheManifestIsNewer) {
  struct Case {
    const char* version;
    std::string answer;
  } cases[] = {
      {"0.7.3", "null"},
      {"0.7.2", "null"},
      {"0.7.3-rc.1", "null"},
      {"0.8.0", kFound},
  };
  for (const auto& c : cases) {
    publish(c.version, c.version, package);
    Updater u = make_updater();
    Answer a = run(u, "check");
    EXPECT_EQ(a.status, 200) << c.version << ": " << a.body;
    EXPECT_EQ(a.body, c.answer) << c.version;
  }
}

TEST_F(ReleaseServer, TheCheckRefusesAnOversizedManifestAndAnInstallationThatCannotUpdate) {
  Updater u = make_updater();
  // One byte above the limit, the smallest manifest that must be refused.
  fake.route("GET", "/releases/latest.json",
             [](const FakeRequest&) { return FakeResponse::text(std::string(kUpdateManifestLimit + 1, ' ')); });
  EXPECT_EQ(run(u, "check").body, fake.url("/releases/latest.json") + " is larger than expected");
  // The same updater now sees another kind. Neither None nor Rpm has a platform name in the
  // manifest, so the check stops before fetching.
  kind = PackageKind::None;
  EXPECT_EQ(run(u, "check").body, shell_texts::update_unsupported);
  kind = PackageKind::Rpm;
  EXPECT_EQ(run(u, "check").body, shell_texts::update_unsupported);
  // No check on this updater has found an update, so there is nothing to download.
  EXPECT_EQ(run(u, "download_and_install").body, shell_texts::no_update_found);
}

TEST_F(ReleaseServer, DownloadAndInstallReportsEveryByteThenInstallsTheCheckedPackage) {
  for (PackageKind k : {PackageKind::Deb, PackageKind::AppImage}) {
    kind = k;
    // No lock is needed: the previous round's operation has answered, and its events came before
    // the answer.
    events.clear();
    Updater u = make_updater();
    // The download uses what this check stored in the same Updater; without it, the next call
    // would be refused.
    ASSERT_EQ(run(u, "check").body, kFound);
    Answer a = run(u, "download_and_install");
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_EQ(a.body, "null");

    std::vector<Json> e = seen();
    // An assertion that stops the test, since front() and back() need elements and a full run has
    // at least Started, one Progress and Finished.
    ASSERT_GE(e.size(), 3u);
    EXPECT_EQ(e.front(), (Json{{"event", "Started"}, {"data", {{"contentLength", package.size()}}}}));
    EXPECT_EQ(e.back(), (Json{{"event", "Finished"}}));
    uint64_t sum = 0;
    // Skips the first and last events. Writing i + 1 < size avoids subtracting from an unsigned
    // size.
    for (size_t i = 1; i + 1 < e.size(); ++i) {
      EXPECT_EQ(e[i]["event"], "Progress");
      sum += e[i]["data"]["chunkLength"].get<uint64_t>();
    }
    EXPECT_EQ(sum, package.size());
    // 300,016 / 65,536 rounds down to 4, so at least 6 events; the fifth, shorter piece normally
    // makes 7.
    EXPECT_GE(e.size(), 2 + package.size() / 65536);  // a Progress per piece

    if (k == PackageKind::Deb) {
      EXPECT_EQ(read_file(dir / "installed"), package);
      // Must stay alive as long as args, whose views point into this string.
      const std::string recorded = read_file(dir / "pkexec-args");
      const std::vector<std::string_view> args = split_lines(recorded);
      ASSERT_EQ(args.size(), 5u);
      // The folder of apt-get depends on the machine, so only an absolute path and the file name
      // are required.
      EXPECT_TRUE(args[0].starts_with("/") && args[0].ends_with("/apt-get")) << args[0];
      const std::vector<std::string_view> middle(args.begin() + 1, args.begin() + 4);
      EXPECT_EQ(middle, (std::vector<std::string_view>{"install", "--reinstall", "-y"}));
      EXPECT_TRUE(args[4].starts_with((dir / "tmp").string() + "/") && args[4].ends_with("/larkspool-update.deb"))
          << args[4];
    } else {
      EXPECT_EQ(read_file(dir / "Larkspool.AppImage"), package);
    }
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));  // the download went with the install
  }
}

TEST_F(ReleaseServer, ABadSignatureAnotherKeyOrAnOlderPackageIsRefusedAndNothingInstalled) {
  std::string flipped = package;
  // Turns one 'p' (0x70) into 'P' (0x50). The length stays the same, so only the signature can
  // reveal the change.
  flipped[1000] ^= 0x20;
  struct Case {
    // The manifest says 0.8.0 in all cases, so the check offers the update. In the last one the
    // signed comment says 0.7.0, older than the running 0.7.3, and the package is refused after
    // its download.
    std::string signed_version, served;
    std::optional<MinisignSecretKey> signer;
    std::string_view refusal;
  };
  const Case cases[] = {
      {"0.8.0", flipped, std::nullopt, install_texts::signature_mismatch},
      {"0.8.0", package, make_minisign_key(), install_texts::signed_by_other_key},
      {"0.7.0", package, std::nullopt, install_texts::update_not_newer},
  };
  for (PackageKind k : {PackageKind::Deb, PackageKind::AppImage}) {
    kind = k;
    for (const auto& c : cases) {
      publish("0.8.0", c.signed_version, c.served, c.signer);
      Updater u = make_updater();
      ASSERT_EQ(run(u, "check").body, kFound);
      Answer a = run(u, "download_and_install");
      EXPECT_EQ(a.status, 400);
      EXPECT_EQ(a.body, c.refusal);
      EXPECT_TRUE(nothing_installed()) << c.refusal;
      // A refused package is never stored as downloaded, so a separate install cannot pick it up
      // afterwards.
      EXPECT_EQ(run(u, "install").body, shell_texts::no_update_downloaded);
    }
  }
}

TEST_F(ReleaseServer, AStalledDownloadEndsWithAClearErrorAndLeavesNothing) {
  fake.route("GET", "/l.deb", [this](const FakeRequest&) {
    FakeResponse r = FakeResponse::text(package.substr(0, 1000));
    // Announces the whole package but sends 1,000 bytes, so the updater keeps waiting for the
    // rest.
    r.content_length = package.size();
    r.stall = true;
    return r;
  });
  Updater u = make_updater();
  ASSERT_EQ(run(u, "check").body, kFound);
  auto r = start(u, "download_and_install");
  // Polls on the real clock, because the updater's own clock stands still until the test moves it.
  // The two events are Started and the single piece.
  ASSERT_TRUE(poll_until(*system_clock(), 30s, 5ms, [&] { return seen().size() >= 2; }));  // a piece came
  EXPECT_EQ(seen().back(), (Json{{"event", "Progress"}, {"data", {{"chunkLength", 1000}}}}));
  // Time passes on the updater's clock only; the stall is found at its limit.
  ASSERT_TRUE(poll_until(*system_clock(), 30s, 5ms, [&] {
    // Moves in repeated steps, since the updater's thread may begin timing its wait only after an
    // earlier step.
    clock->advance(10s);
    return r->count() > 0;
  }));
  // Read without the lock: count() has already seen the answer under it, and a responder answers
  // only once.
  EXPECT_EQ(r->status, 400);
  EXPECT_EQ(r->body, fill_text(install_texts::update_download_failed, {"the download stalled"}));
  EXPECT_TRUE(nothing_installed());
}

TEST_F(ReleaseServer, APackageAnnouncedAboveTheCapIsRefusedUnread) {
  fake.route("GET", "/l.deb", [this](const FakeRequest&) {
    FakeResponse r = FakeResponse::text(package);
    r.content_length = kUpdatePackageLimit + 1;
    // The body never ends and the manual clock is not moved, so an updater that tried to read it
    // all would hang until run() gives up.
    r.stall = true;
    return r;
  });
  Updater u = make_updater();
  ASSERT_EQ(run(u, "check").body, kFound);
  EXPECT_EQ(run(u, "download_and_install").body, install_texts::update_too_large);
  // Not even Started may be reported: the refusal comes from the announced length alone.
  EXPECT_TRUE(seen().empty());
  EXPECT_TRUE(nothing_installed());
}

TEST_F(ReleaseServer, OneOperationAtATime) {
  fake.route("GET", "/releases/latest.json", [](const FakeRequest&) {
    // One byte of an announced ten keeps the first check running while the second operation is
    // tried.
    FakeResponse r = FakeResponse::text("{");
    r.content_length = 10;
    r.stall = true;
    return r;
  });
  Updater u = make_updater();
  auto first = start(u, "check");
  ASSERT_TRUE(fake.wait_for_requests(1));
  EXPECT_EQ(run(u, "download_and_install").body, shell_texts::update_busy);
  // Refusing the second operation must not answer or end the first.
  EXPECT_EQ(first->count(), 0);
  ASSERT_TRUE(poll_until(*system_clock(), 30s, 5ms, [&] {
    clock->advance(10s);
    return first->count() > 0;
  }));
  // The check passes the fetch's message on as it is, while a download wraps the same words in its
  // own text.
  EXPECT_EQ(first->body, "the download stalled");
  // An unknown name gives false, and start does not answer the responder itself.
  EXPECT_FALSE(u.start("uninstall", recording_responder("x", std::make_shared<Recorded>())));
}

TEST(UpdaterConfig, TakesTheContextsEndpointAndKeyOrTheTestBuildsOwn) {
  Context c;
  c.plugins["updater"] = Json{{"endpoints", {"https://downloads.example/releases/latest.json"}}, {"pubkey", "a2V5"}};
  {
    // Both are unset so that values from the machine's environment cannot replace those of the
    // context.
    ScopedEnv e("LARKSPOOL_TEST_UPDATER_ENDPOINT", std::nullopt), k("LARKSPOOL_TEST_UPDATER_PUBKEY", std::nullopt);
    UpdaterConfig u = updater_config(c);
    EXPECT_EQ(u.endpoint, "https://downloads.example/releases/latest.json");
    EXPECT_EQ(u.public_key, "a2V5");
  }
  // With both variables set, each wins over the context, which still holds its own endpoint and
  // key.
  ScopedEnv e("LARKSPOOL_TEST_UPDATER_ENDPOINT", "https://fake.example/latest.json");
  ScopedEnv k("LARKSPOOL_TEST_UPDATER_PUBKEY", "b3RoZXI=");
  UpdaterConfig u = updater_config(c);
  EXPECT_EQ(u.endpoint, "https://fake.example/latest.json");
  EXPECT_EQ(u.public_key, "b3RoZXI=");
  EXPECT_EQ(update_platform(PackageKind::Deb), "linux-x86_64-deb");
  EXPECT_EQ(update_platform(PackageKind::AppImage), "linux-x86_64-appimage");
  EXPECT_EQ(update_platform(PackageKind::Msi), std::nullopt);
}

}  // namespace
}  // namespace larkspool::shell
