/*
 * Checks signing, verifying and key reading for minisign signatures, in memory and from files.
 * Most tests make a fresh key, sign `kPackage` with it, and then alter one part of the signature,
 * key or package to see which error comes back. The small helpers at the top take a signature
 * apart into its four lines and put it together again with one of them changed. The last test runs
 * the installed minisign program against this code in both directions, so the two cannot merely
 * agree with themselves.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/install/base64.h"
#include "core/install/messages.h"
#include "core/install/minisign.h"
#include "core/install/minisign_sign.h"
#include "core/process/spawn.h"
#include "tests/support/errors.h"
#include "tests/support/temp_dir.h"

namespace larkspool {
namespace {

using testing::TempDir;
using testing::thrown_by;

const std::string kPackage = "larkspool 0.2.0 package bytes\n" + std::string(3000, 'x');
const std::string kComment = "timestamp:1765843200\tfile:larkspool_0.2.0_amd64.deb";

// Splits at newlines and drops whatever follows the last one: "a\nb\nc" gives "a" and "b".
// `joined` is its inverse for text that ends in a newline, as signatures and key files do here.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != text.npos; start = end + 1)
    out.push_back(text.substr(start, end - start));
  return out;
}

std::string joined(const std::vector<std::string>& ls) {
  std::string out;
  for (const auto& l : ls) out += l + "\n";
  return out;
}

// The signature with line `i` (0 to 3) replaced.
std::string with_line(const std::string& sig, size_t i, const std::string& line) {
  std::vector<std::string> ls = lines(sig);
  // `at` throws on an index past the end, so a signature with too few lines fails the test at
  // once.
  ls.at(i) = line;
  return joined(ls);
}

// Puts raw packet bytes into the second line: 2 bytes of algorithm, 8 of key id and 64 of
// signature, 74 in all.
std::string with_packet(const std::string& sig, const std::string& packet) {
  return with_line(sig, 1, encode_base64(packet));
}

// The raw bytes of the second line. It takes a well-formed signature, since the decoded result is
// used without a check.
std::string packet_of(const std::string& sig) { return *decode_base64(lines(sig).at(1)); }

TEST(Minisign, AGoodSignatureOfEitherKindGivesTheTrustedComment) {
  TempDir dir;
  write_file_atomic(dir / "package", kPackage);
  const MinisignSecretKey secret = make_minisign_key();
  // The key goes through its text form and back, so the checks below also cover writing and
  // reading it.
  const MinisignPublicKey key = read_minisign_public_key(minisign_public_key_text(public_key_of(secret)));
  for (auto algorithm : {MinisignAlgorithm::prehashed, MinisignAlgorithm::legacy}) {
    const std::string sig = minisign_sign(kPackage, kComment, secret, algorithm);
    // "Ed" marks a signature over the bytes themselves, "ED" one over their hash. The hash is what
    // lets a large file be verified without holding it in memory.
    EXPECT_EQ(packet_of(sig).substr(0, 2), algorithm == MinisignAlgorithm::legacy ? "Ed" : "ED");
    EXPECT_EQ(verify_minisign(kPackage, sig, key), kComment);
    EXPECT_EQ(verify_minisign_file(dir / "package", sig, key), kComment);
  }
  EXPECT_EQ(verify_minisign(kPackage, minisign_sign_file(dir / "package", kComment, secret), key), kComment);
}

TEST(Minisign, APublicKeyReadsInEachOfItsForms) {
  const MinisignPublicKey pub = public_key_of(make_minisign_key());
  const std::string text = minisign_public_key_text(pub);
  const std::string bare = lines(text).at(1);
  // The key line holds 2 bytes of algorithm, 8 of id and 32 of key. These 42 bytes make 14 groups
  // of three, so 56 characters with no padding.
  ASSERT_EQ(bare.size(), 56u);
  // The four forms are the whole key file, its key line alone, that line with a Windows line
  // ending, and the whole file encoded once more in base64.
  for (const std::string& form : {text, bare, bare + "\r\n", encode_base64(text)}) {
    const MinisignPublicKey read = read_minisign_public_key(form);
    EXPECT_EQ(read.id, pub.id) << form;
    EXPECT_EQ(read.key, pub.key) << form;
  }
  // 152 characters stand for 112 to 114 bytes of text, and 57 of those are the key line and its
  // newline. A comment line of a clearly different length would therefore break this.
  EXPECT_EQ(encode_base64(text).size(), 152u);  // the size the updater configuration holds
}

TEST(Minisign, EachFailedCheckIsRefusedWithItsReason) {
  const MinisignSecretKey secret = make_minisign_key();
  const MinisignPublicKey key = public_key_of(secret);
  MinisignSecretKey other = make_minisign_key();
  MinisignSecretKey same_id = make_minisign_key();
  // With the same id but other key bytes, the signature gets past the id comparison and has to
  // fail in the cryptographic check, not as "another key".
  same_id.id = secret.id;
  std::string flipped = kPackage;
  flipped[7] ^= 1;
  const std::string good = minisign_sign(kPackage, kComment, secret);
  const std::string legacy = minisign_sign(kPackage, kComment, secret, MinisignAlgorithm::legacy);
  const std::string packet = packet_of(good);
  std::string other_algorithm = packet;
  // Turns "ED" into "EC", leaving the packet's length and everything else as it was.
  other_algorithm[1] = 'C';
  // The same 64 bytes with an unused bit of the last character set.
  static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string not_canonical = lines(good).at(3);
  // 64 bytes encode to 88 characters ending in "==", so this is the last one that carries data.
  // Just its top two bits count.
  char& last = not_canonical[not_canonical.size() - 3];
  // Flipping the lowest bit of its value, as from "Q" (16) to "R" (17), leaves the decoded bytes
  // the same. A lenient decoder would accept both spellings; the check wants one spelling per
  // signature.
  last = alphabet[alphabet.find(last) ^ 1];

  struct Case {
    const char* what;
    std::string bytes, signature;
    // The whole error chain, outermost message first.
    std::vector<std::string> chain;
  };
  // The rows that fail while the signature is being parsed carry this context in front of the
  // reason. Those that parse but do not verify give a single message, the text meant for the user.
  // The changed trusted comment is of the second kind: the package's own signature still holds,
  // but the fourth line signs the comment as well.
  const std::string read = "read the minisign signature";
  const std::vector<Case> cases = {
      {"a flipped byte", flipped, good, {std::string(install_texts::signature_mismatch)}},
      {"a flipped byte, legacy", flipped, legacy, {std::string(install_texts::signature_mismatch)}},
      {"another key",
       kPackage,
       minisign_sign(kPackage, kComment, other),
       {std::string(install_texts::signed_by_other_key)}},
      {"the key id but other key bytes",
       kPackage,
       minisign_sign(kPackage, kComment, same_id),
       {std::string(install_texts::signature_mismatch)}},
      {"a changed trusted comment",
       kPackage,
       with_line(good, 2, "trusted comment: " + kComment + "!"),
       {std::string(install_texts::trusted_comment_mismatch)}},
      {"not base64",
       kPackage,
       with_line(good, 1, "!" + lines(good)[1].substr(1)),
       {read, "the signature's second line is not base64 of 74 bytes"}},
      {"a short packet",
       kPackage,
       with_packet(good, packet.substr(0, 73)),
       {read, "the signature's second line is not base64 of 74 bytes"}},
      {"a long packet",
       kPackage,
       with_packet(good, packet + "x"),
       {read, "the signature's second line is not base64 of 74 bytes"}},
      {"another algorithm",
       kPackage,
       with_packet(good, other_algorithm),
       {read, "the signature's algorithm is neither ED nor Ed"}},
      {"no untrusted comment",
       kPackage,
       with_line(good, 0, "comment: x"),
       {read, "the signature's first line is not an untrusted comment"}},
      {"no trusted comment",
       kPackage,
       with_line(good, 2, "trusted comment:x"),
       {read, "the signature's third line is not a trusted comment"}},
      {"a short global signature",
       kPackage,
       with_line(good, 3, encode_base64(std::string(63, 'g'))),
       {read, "the signature's fourth line is not base64 of 64 bytes"}},
      {"a global signature not in canonical base64",
       kPackage,
       with_line(good, 3, not_canonical),
       {read, "the signature's fourth line is not base64 of 64 bytes"}},
      {"missing lines", kPackage, joined({lines(good)[0], lines(good)[1]}), {read, "the signature is not four lines"}},
      {"an extra line", kPackage, good + "more\n", {read, "the signature is not four lines"}},
      {"nothing", kPackage, "", {read, "the signature is not four lines"}},
  };
  for (const Case& c : cases) {
    // Comparing the whole chain also catches a reason that is right but has lost or gained a
    // context line.
    EXPECT_EQ(thrown_by([&] { verify_minisign(c.bytes, c.signature, key); }).chain(), c.chain) << c.what;
  }
}

TEST(Minisign, AMalformedPublicKeyIsRefused) {
  const std::string text = minisign_public_key_text(public_key_of(make_minisign_key()));
  const std::string bare = lines(text).at(1);
  std::string curve = *decode_base64(bare);
  // "ED" is a valid mark in a signature but not in a key, which must say "Ed".
  curve[1] = 'D';
  const std::string read = "read the minisign public key";
  const std::string not_42 = "the key is not base64 of 42 bytes";
  // The first four rows miss 42 bytes in different ways: 52 characters decode to 39, 60 to 45, one
  // padding character at the end gives 41, and padding at the front is not base64 at all. The
  // fifth has the right length but the wrong algorithm, and the last three have the wrong line
  // layout.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {bare.substr(0, 52), {read, not_42}},
      {bare + "AAAA", {read, not_42}},
      {bare.substr(0, 55) + "=", {read, not_42}},
      {"=" + bare.substr(1), {read, not_42}},
      {encode_base64(curve), {read, "the key is not an Ed25519 key"}},
      {"comment: x\n" + bare + "\n", {read, "the key is neither one base64 line nor an untrusted comment and one"}},
      {text + "more\n", {read, "the key is neither one base64 line nor an untrusted comment and one"}},
      {"", {read, "the key is neither one base64 line nor an untrusted comment and one"}},
  };
  for (const auto& [form, chain] : cases)
    EXPECT_EQ(thrown_by([&] { read_minisign_public_key(form); }).chain(), chain) << form;
}

TEST(Minisign, ALegacySignatureOfAFileAboveTheCapIsRefusedUnread) {
  TempDir dir;
  const MinisignSecretKey secret = make_minisign_key();
  write_file_atomic(dir / "package", "");
  std::filesystem::resize_file(dir / "package", kMinisignLegacyCap + 1);  // sparse
  // Signs empty content, so it fits neither of the two file sizes. The error then tells how far
  // the check got: above the cap the size is refused, and at exactly the cap the file is read and
  // the signature fails. The cap itself is still allowed.
  const std::string sig = minisign_sign("", kComment, secret, MinisignAlgorithm::legacy);
  EXPECT_EQ(thrown_by([&] { verify_minisign_file(dir / "package", sig, public_key_of(secret)); }).message(),
            install_texts::legacy_signature_too_large);
  std::filesystem::resize_file(dir / "package", kMinisignLegacyCap);
  EXPECT_EQ(thrown_by([&] { verify_minisign_file(dir / "package", sig, public_key_of(secret)); }).message(),
            install_texts::signature_mismatch);
}

// Debian's minisign reads what ours writes and the other way round.
const std::filesystem::path kMinisign = "/usr/bin/minisign";

// Runs the tool and collects its output. A failing exit comes back in `status` and not as an
// exception, which the last check of the test below relies on.
CapturedRun minisign(std::vector<std::string> args) {
  Command cmd(kMinisign);
  cmd.args = std::move(args);
  return run_captured(cmd);
}

TEST(Minisign, TheMinisignToolAgrees) {
  TempDir dir;
  write_file_atomic(dir / "package", kPackage);
  const std::string pub = (dir / "tool.pub").string(), sec = (dir / "tool.key").string();
  const std::string file = (dir / "package").string();
  // -W makes a key without a password. Otherwise the tool would ask for one and the test could not
  // run unattended.
  ASSERT_TRUE(minisign({"-G", "-W", "-p", pub, "-s", sec}).status.success());
  const MinisignPublicKey tool_key = read_minisign_public_key(read_file(pub));
  for (bool legacy : {false, true}) {
    std::vector<std::string> args = {"-S", "-s", sec, "-m", file, "-t", kComment, "-x", file + ".sig"};
    // Without -l the tool writes the prehashed kind, so the loop covers both. Each round
    // overwrites the same signature file.
    if (legacy) args.push_back("-l");
    CapturedRun run = minisign(args);
    ASSERT_TRUE(run.status.success()) << run.err;
    const std::string sig = read_file(file + ".sig");
    EXPECT_EQ(packet_of(sig).substr(0, 2), legacy ? "Ed" : "ED");
    EXPECT_EQ(verify_minisign_file(file, sig, tool_key), kComment);
  }

  const MinisignSecretKey ours = make_minisign_key();
  write_file_atomic(dir / "ours.pub", minisign_public_key_text(public_key_of(ours)));
  // The verify command names no signature file, so the tool looks for the package's name with
  // ".minisig" added.
  write_file_atomic(dir / "package.minisig", minisign_sign_file(file, kComment, ours));
  const std::vector<std::string> verify = {"-V", "-p", (dir / "ours.pub").string(), "-m", file};
  CapturedRun run = minisign(verify);
  EXPECT_TRUE(run.status.success()) << run.err;
  EXPECT_NE(run.out.find("Trusted comment: " + kComment), std::string::npos) << run.out;
  // The same command now has to fail. This shows that the success above came from checking the
  // contents.
  write_file_atomic(dir / "package", kPackage + "x");
  EXPECT_FALSE(minisign(verify).status.success());
}

}  // namespace
}  // namespace larkspool
