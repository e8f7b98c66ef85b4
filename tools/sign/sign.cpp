// larkspool-sign: the release signer. It makes the update-signing key pair and signs release
// files as `minisign -S` does, with the trusted comment the updater reads the version from
// (core/install/update_manifest.h). The secret key is read from the path given on each run
// and never kept anywhere else; docs/releasing.md says how a release is signed.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/files.h"
#include "core/install/base64.h"
#include "core/install/minisign_sign.h"
#include "core/install/update_manifest.h"
#include "core/semver.h"

namespace {

namespace fs = std::filesystem;
using namespace larkspool;

constexpr std::string_view kUsage =
    "usage:\n"
    "  larkspool-sign keygen SECRET_KEY PUBLIC_KEY\n"
    "      makes a key pair; prints the public key as the updater's configuration holds it\n"
    "  larkspool-sign sign SECRET_KEY VERSION FILE...\n"
    "      writes FILE.minisig for each file; prints each signature as latest.json holds it\n";

// A new file only: a key is never overwritten.
void write_new_file(const fs::path& path, std::string_view text, mode_t mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) throw os_error(errno).context("write " + path.string());
  bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size()) && ::fsync(fd) == 0;
  int err = errno;
  ::close(fd);
  if (!ok) throw os_error(err).context("write " + path.string());
}

int keygen(const fs::path& secret_path, const fs::path& public_path) {
  if (fs::exists(public_path)) throw Error("write " + public_path.string() + ": the file exists");
  const MinisignSecretKey secret = make_minisign_key();
  const std::string public_text = minisign_public_key_text(public_key_of(secret));
  write_new_file(secret_path, minisign_secret_key_text(secret), 0600);
  write_new_file(public_path, public_text, 0644);
  std::cout << encode_base64(public_text) << "\n";
  return 0;
}

int sign(const fs::path& secret_path, std::string_view version, const std::vector<fs::path>& files) {
  parse_semver(version);
  const MinisignSecretKey secret = read_minisign_secret_key(read_file(secret_path));
  for (const fs::path& file : files) {
    const std::string comment = update_trusted_comment(int64_t(std::time(nullptr)), file.filename().string(), version);
    const std::string signature = minisign_sign_file(file, comment, secret);
    write_file_atomic(fs::path(file.string() + ".minisig"), signature);
    std::cout << encode_base64(signature) << "\n";
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (args.size() == 3 && args[0] == "keygen") return keygen(args[1], args[2]);
    if (args.size() >= 4 && args[0] == "sign")
      return sign(args[1], args[2], std::vector<fs::path>(args.begin() + 3, args.end()));
    std::cerr << kUsage;
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "larkspool-sign: " << as_error(e).message() << "\n";
    return 1;
  }
}
