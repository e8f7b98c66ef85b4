// The update's install steps that need no server: the manifest, the version rules, the
// package check, the deb command line through a fake pkexec, and the AppImage replacement.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/install/base64.h"
#include "core/install/messages.h"
#include "core/install/minisign_sign.h"
#include "core/install/update_install.h"
#include "core/install/update_manifest.h"
#include "core/text.h"
#include "tests/support/errors.h"
#include "tests/support/temp_dir.h"

namespace larkspool {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::thrown_by;

// The full message a user would see for a manifest refused for the reason `why`.
std::string unreadable(const std::string& why) { return fill_text(install_texts::update_manifest_unreadable, {why}); }

// The AppImage entry has no signature on purpose, to show that the parser lets that pass.
const std::string kManifest = R"({"version": "0.8.0", "notes": "Faster search.", "pub_date": "2026-12-01T10:00:00Z",
  "platforms": {"linux-x86_64-deb": {"url": "https://downloads.example/l.deb", "signature": "c2ln"},
                "linux-x86_64-appimage": {"url": "https://downloads.example/l.AppImage"}}})";

TEST(UpdateManifest, ReadsTheFieldsAndLeavesOutWhatIsOptional) {
  UpdateManifest m = parse_update_manifest(kManifest);
  EXPECT_EQ(m.version, "0.8.0");
  EXPECT_EQ(m.notes, "Faster search.");
  EXPECT_EQ(m.pub_date, "2026-12-01T10:00:00Z");
  ASSERT_EQ(m.platforms.size(), 2u);
  EXPECT_EQ(m.platforms.at("linux-x86_64-deb").url, "https://downloads.example/l.deb");
  EXPECT_EQ(m.platforms.at("linux-x86_64-deb").signature, "c2ln");
  // A missing signature reads as an empty string and is no parse error. The refusal comes later,
  // when `check_update_package` is given the empty field.
  EXPECT_EQ(m.platforms.at("linux-x86_64-appimage").signature, "");

  // A null field counts the same as an absent one, and an empty platform list is still a valid
  // manifest.
  UpdateManifest bare = parse_update_manifest(R"({"version": "1.0.0", "notes": null, "platforms": {}})");
  EXPECT_EQ(bare.notes, std::nullopt);
  EXPECT_EQ(bare.pub_date, std::nullopt);
}

// Positions count from 1 and name the last character read when the problem was noticed. For
// version "1.4" that is column 17, the closing quote of the value. A missing field is noticed at
// the brace that closes its object, as at column 76 for `url`. The last row is valid JSON with
// both required fields, and is refused for its size alone.
TEST(UpdateManifest, RefusesWhatIsNotAManifest) {
  struct Case {
    std::string text, why;
  } cases[] = {
      {"not json", "expected ident at line 1 column 2"},
      {"[]", "invalid type: sequence, expected a map at line 1 column 2"},
      {R"({"version": "1.4", "platforms": {}})", "invalid version 1.4 at line 1 column 17"},
      {R"({"version": 2, "platforms": {}})", "invalid type: integer `2`, expected a string at line 1 column 13"},
      {R"({"version": "1.4.0"})", "missing field `platforms` at line 1 column 20"},
      {R"({"version": "1.4.0", "platforms": {"linux-x86_64-deb": {"signature": "c2ln"}}})",
       "missing field `url` at line 1 column 76"},
      {R"({"version": "1.4.0", "platforms": {"linux-x86_64-deb": "https://x"}})",
       "invalid type: string \"https://x\", expected a map at line 1 column 66"},
      {R"({"version": "1.4.0", "platforms": {}} trailing)", "trailing characters at line 1 column 39"},
      {R"({"version": "1.4.0", "platforms": {}, "notes": ")" + std::string(kUpdateManifestLimit, 'n') + "\"}",
       "it is larger than 1 MiB"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(thrown_by([&] { parse_update_manifest(c.text); }).message(), unreadable(c.why)) << c.text.substr(0, 80);
}

// Versions compare by the semver rules against 0.7.3. A release candidate of 0.7.3 is older than
// 0.7.3 itself, and build metadata such as "+rebuilt" changes nothing. 0.7.10 is newer because 10
// and 3 are compared as numbers, where comparing text would put it first. A beta of the next patch
// is newer, so it is offered.
TEST(UpdateManifest, OffersOnlyANewerVersionAndOnlyForThisInstallation) {
  const SemVer running = parse_semver("0.7.3");
  struct Case {
    const char* version;
    bool offered;
  } cases[] = {
      {"0.7.3", false},       {"0.7.2", false}, {"0.7.3-rc.1", false}, {"0.7.3+rebuilt", false},
      {"0.7.4-beta.2", true}, {"0.7.10", true}, {"1.0.0", true},
  };
  for (const auto& c : cases) {
    UpdateManifest m = parse_update_manifest(kManifest);
    m.version = c.version;
    std::optional<UpdateOffer> offer = update_offer(m, "linux-x86_64-deb", running);
    // Has to be fatal, because the lines after the `continue` read through the optional.
    ASSERT_EQ(offer.has_value(), c.offered) << c.version;
    if (!offer) continue;
    EXPECT_EQ(offer->version, c.version);
    EXPECT_EQ(offer->notes, "Faster search.");
    EXPECT_EQ(offer->date, "2026-12-01T10:00:00Z");
    EXPECT_EQ(offer->url, "https://downloads.example/l.deb");
  }
  const UpdateManifest m = parse_update_manifest(kManifest);
  // Newer, but with no entry for this platform: this is an error the user is told about, not a
  // silent "no update".
  EXPECT_EQ(thrown_by([&] { update_offer(m, "linux-aarch64-deb", running); }).message(),
            install_texts::update_not_for_this_install);
  // The version is weighed before the platform is looked up. With 0.7.0 in the manifest and 0.7.3
  // running, the missing aarch64 entry no longer matters.
  UpdateManifest old = m;
  old.version = "0.7.0";
  EXPECT_EQ(update_offer(old, "linux-aarch64-deb", running), std::nullopt);  // nothing to say when none is newer
}

// Fields may be parted by a tab or a space, and the value must follow the colon directly, so
// "version: 0.8.0" gives nothing. A version that appears just in the file name does not count
// either.
TEST(UpdateManifest, TheSignedVersionIsTheTrustedCommentsVersionField) {
  struct Case {
    const char* comment;
    std::optional<std::string> version;
  } cases[] = {
      {"timestamp:1765843200\tfile:larkspool_0.8.0_amd64.deb\tversion:0.8.0", "0.8.0"},
      {"version:1.0.0-beta.2 file:x.deb", "1.0.0-beta.2"},
      {"timestamp:1765843200\tfile:larkspool_0.8.0_amd64.deb", std::nullopt},
      {"version: 0.8.0", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(signed_version(c.comment), c.version) << c.comment;
  // Ties the reader to the function that writes such comments, so their formats cannot drift
  // apart.
  EXPECT_EQ(signed_version(update_trusted_comment(1765843200, "l.deb", "0.8.0")), "0.8.0");
}

// A package with the key that signs it. Member order matters: `file` is built from `dir`, and
// `key` is derived from `secret`.
struct Signed : ::testing::Test {
  TempDir dir;
  fs::path file = dir / "larkspool-update.deb";
  std::string bytes = "a package\n" + std::string(5000, 'p');
  MinisignSecretKey secret = make_minisign_key();
  MinisignPublicKey key = public_key_of(secret);
  SemVer running = parse_semver("0.7.3");

  // Builds what a manifest's signature field holds: the whole signature text, encoded once more in
  // base64. `version` goes into the signed comment, and `by` allows signing with a key other than
  // the trusted one.
  std::string field(std::string_view version, const MinisignSecretKey& by) const {
    return encode_base64(minisign_sign(bytes, update_trusted_comment(1765843200, "l.deb", version), by));
  }
};

TEST_F(Signed, APackageIsTakenOnlyWithAGoodSignatureNamingANewerVersion) {
  write_file_atomic(file, bytes);
  // The good case. An exception here would fail the test, so no further check is needed.
  check_update_package(file, field("0.8.0", secret), key, running);

  std::string flipped = bytes;
  // Position 100 lies in the run of "p", one of which becomes "q".
  flipped[100] ^= 1;
  // A valid signature whose trusted comment has no version field.
  const std::string sig = minisign_sign(bytes, "timestamp:1\tfile:l.deb", secret);
  // The version judged is the one inside the signature, since `check_update_package` is not given
  // the manifest's. A well-signed package is therefore still refused when it names the running
  // version or an older one. "0.8" is not a full version and counts as if none were signed. The
  // last two rows differ in where reading stops: one is not base64, the other decodes to text that
  // is no signature.
  struct Case {
    std::string contents, field;
    std::string_view refusal;
  } cases[] = {
      {flipped, field("0.8.0", secret), install_texts::signature_mismatch},
      {bytes, field("0.8.0", make_minisign_key()), install_texts::signed_by_other_key},
      {bytes, field("0.7.3", secret), install_texts::update_not_newer},
      {bytes, field("0.7.0", secret), install_texts::update_not_newer},
      {bytes, field("0.8", secret), install_texts::update_version_unsigned},
      {bytes, encode_base64(sig), install_texts::update_version_unsigned},
      {bytes, "", install_texts::update_unsigned},
      {bytes, "not base64!", install_texts::update_signature_unreadable},
      {bytes, encode_base64("untrusted comment: x\nshort\n"), install_texts::update_signature_unreadable},
  };
  for (const auto& c : cases) {
    // Each row rewrites the package, so the flipped contents of the first one do not reach the
    // rows after it.
    write_file_atomic(file, c.contents);
    EXPECT_EQ(thrown_by([&] { check_update_package(file, c.field, key, running); }).message(), c.refusal) << c.refusal;
  }
}

TEST(DebInstall, TheCommandLineNamesEveryProgramAndTheFileByAbsolutePath) {
  const fs::path deb = "/tmp/larkspool-update-x/larkspool-update.deb";
  // The tools are given as pkexec, apt-get and dpkg, and an empty optional stands for one that is
  // not there. apt-get is preferred when present, and dpkg is the fallback.
  struct Case {
    DebTools tools;
    std::vector<std::string> args;
  } cases[] = {
      {{"/usr/bin/pkexec", "/usr/bin/apt-get", "/usr/bin/dpkg"},
       {"/usr/bin/apt-get", "install", "--reinstall", "-y", deb.string()}},
      {{"/usr/bin/pkexec", std::nullopt, "/usr/bin/dpkg"}, {"/usr/bin/dpkg", "-i", deb.string()}},
  };
  for (const auto& c : cases) {
    Command cmd = deb_install_command(deb, c.tools);
    EXPECT_EQ(cmd.program, "/usr/bin/pkexec");
    EXPECT_EQ(cmd.args, c.args);
  }
  const fs::path cwd = fs::current_path();
  // A relative path is made absolute and its ".." folded away: "u/../l.deb" becomes "l.deb" in the
  // current folder, though no folder "u" is made here.
  EXPECT_EQ(deb_install_command("u/../l.deb", cases[0].tools).args.back(), (cwd / "l.deb").string());
  // pkexec alone cannot install anything, so having neither package tool is an error and not an
  // empty command.
  EXPECT_EQ(thrown_by([&] {
              deb_install_command(deb, {"/usr/bin/pkexec", std::nullopt, std::nullopt});
            }).message(),
            install_texts::update_needs_package_tool);
}

TEST(DebInstall, RunsThroughPkexecAndSaysWhyItFailed) {
  TempDir dir;
  const fs::path record = dir / "pkexec-args", pkexec = dir / "pkexec";
  // A pkexec that records its arguments, then says and exits as the test file tells it.
  write_file_atomic(pkexec, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.string() + "'\n. '" +
                                (dir / "behaviour").string() + "'\n");
  // The script can't be run without an execute bit.
  fs::permissions(pkexec, fs::perms(0755));
  // Just pkexec is replaced. The other two paths end up as text in the recorded arguments, and
  // neither program is run.
  const DebTools tools{pkexec, "/usr/bin/apt-get", "/usr/bin/dpkg"};
  const fs::path deb = dir / "larkspool-update.deb";
  // The fake sources `behaviour` in its own shell, so an "exit 100" there becomes pkexec's exit
  // status. pkexec itself uses 126 and 127 when the user dismisses the dialog or is not
  // authorised, so both give the same refusal. Other codes are reported with the tool's error
  // output, its lines joined by spaces, or with the status alone when it printed nothing.
  struct Case {
    std::string behaviour;
    std::optional<std::string> refusal;
  } cases[] = {
      {"exit 0", std::nullopt},
      {"exit 126", std::string(install_texts::update_not_authorized)},
      {"exit 127", std::string(install_texts::update_not_authorized)},
      {"echo 'Reading package lists...' >&2\necho 'E: Sub-process /usr/bin/dpkg returned an error code (1)' >&2\nexit "
       "100",
       "The package manager couldn't install the update (exit status 100): Reading package lists... "
       "E: Sub-process /usr/bin/dpkg returned an error code (1)"},
      {"exit 1", "The package manager couldn't install the update (exit status 1)."},
  };
  for (const auto& c : cases) {
    // Without this, a run that did not reach the fake could pass on the arguments left by the row
    // before.
    remove_quietly(record);
    write_file_atomic(dir / "behaviour", c.behaviour + "\n");
    // googletest's macros guard against a dangling else, so the `else` below belongs to this `if`
    // even without braces.
    if (c.refusal) EXPECT_EQ(thrown_by([&] { install_deb(deb, tools); }).message(), *c.refusal);
    else EXPECT_NO_THROW(install_deb(deb, tools));
    EXPECT_EQ(read_file(record), "/usr/bin/apt-get\ninstall\n--reinstall\n-y\n" + deb.string() + "\n");
  }
}

// A set makes the comparison independent of the order in which the folder is listed. Comparing all
// the names also shows up any temporary file left behind.
std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.insert(e.path().filename().string());
  return out;
}

unsigned mode_of(const fs::path& p) {
  struct stat st;
  // A fatal ASSERT is not possible here, because the function returns a value.
  EXPECT_EQ(::stat(p.c_str(), &st), 0);
  // Keeps the permission bits with setuid, setgid and sticky, and drops the file type.
  return st.st_mode & 07777;
}

TEST(AppImage, IsReplacedInPlaceOnlyOnceTheNewFileIsWhole) {
  TempDir dir;
  fs::create_directories(dir / "apps");
  // The download lies outside "apps", so that folder should hold the image alone once the
  // replacement is done.
  const fs::path image = dir / "apps" / "Larkspool.AppImage", download = dir / "download";
  write_file_atomic(image, "old image");
  ::chmod(image.c_str(), 0750);
  const std::string fresh = "new image " + std::string(3 << 20, 'n');  // more than one copy buffer
  write_file_atomic(download, fresh);
  ::chmod(download.c_str(), 0600);

  // Proves that the callback ran. If it were skipped, the checks inside it would be skipped too
  // and the test would still pass.
  bool looked = false;
  // The callback runs after the new file is complete and before it takes the old one's place, so
  // both can be seen at once. The new file lies in the image's own folder, where a rename stays
  // within one file system and swaps the two in one step. It already has the old image's mode,
  // 0750, and not the download's 0600.
  replace_appimage(image, download, [&](const fs::path& temp) {
    looked = true;
    EXPECT_EQ(temp.parent_path(), image.parent_path());
    EXPECT_EQ(read_file(image), "old image");  // the old one untouched
    EXPECT_EQ(read_file(temp), fresh);         // the new one whole beside it
    EXPECT_EQ(mode_of(temp), 0750u);
  });
  EXPECT_TRUE(looked);
  EXPECT_EQ(read_file(image), fresh);
  EXPECT_EQ(mode_of(image), 0750u);
  EXPECT_EQ(names_in(dir / "apps"), std::set<std::string>{"Larkspool.AppImage"});
}

TEST(AppImage, AFailedReplacementLeavesTheOldOneAndNoTemporary) {
  TempDir dir;
  fs::create_directories(dir / "apps");
  const fs::path image = dir / "apps" / "Larkspool.AppImage";
  write_file_atomic(image, "old image");
  const Error e = thrown_by([&] { replace_appimage(image, dir / "missing", {}); });
  // Just the start is compared, since the rest names a path in the temporary folder.
  EXPECT_TRUE(e.message().starts_with("The AppImage couldn't be replaced (read ")) << e.message();
  write_file_atomic(dir / "download", "new image");
  // Throwing from the callback stands for a failure at the last moment, when the temporary file is
  // already written. The error must reach the caller, and the temporary must be gone.
  EXPECT_THROW(replace_appimage(image, dir / "download", [](const fs::path&) { throw Error("disk full"); }), Error);
  EXPECT_EQ(read_file(image), "old image");
  EXPECT_EQ(names_in(dir / "apps"), std::set<std::string>{"Larkspool.AppImage"});
}

TEST(ReleaseKey, TheSecretKeyFileReadsBackAndAProtectedOrDamagedOneIsRefused) {
  const MinisignSecretKey secret = make_minisign_key();
  const std::string text = minisign_secret_key_text(secret);
  const MinisignSecretKey back = read_minisign_secret_key(text);
  EXPECT_EQ(back.id, secret.id);
  EXPECT_EQ(back.seed, secret.seed);

  // The second line of the key file, decoded. The rows below damage copies of it.
  std::string packet = *decode_base64(split_lines(text).at(1));
  // Builds a key file with a single byte of the packet changed, so that a refusal can be traced to
  // that byte.
  auto with = [&](size_t at, char c) {
    std::string p = packet;
    p[at] = c;
    return "untrusted comment: x\n" + encode_base64(p) + "\n";
  };
  // Byte 2 begins the mark for how the key was encrypted, and the "S" makes it look
  // password-protected. Byte 100 falls in the public half of the stored key pair, which then no
  // longer fits the seed. The third row is one byte too short, and the fourth leaves out the
  // comment line.
  struct Case {
    std::string text, refusal;
  } cases[] = {
      {with(2, 'S'), "the secret key is protected by a password; make one without (minisign -G -W)"},
      {with(100, char(packet[100] ^ 1)), "the secret key is damaged: its halves do not belong together"},
      {"untrusted comment: x\n" + encode_base64(packet.substr(1)) + "\n",
       "the secret key is not a minisign secret key"},
      {encode_base64(packet), "the secret key is not an untrusted comment and one line"},
  };
  for (const auto& c : cases) EXPECT_EQ(thrown_by([&] { read_minisign_secret_key(c.text); }).message(), c.refusal);
}

}  // namespace
}  // namespace larkspool
