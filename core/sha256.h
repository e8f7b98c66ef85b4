#pragma once
// SHA-256 (FIPS 180-4), the program's one: tool downloads are checked with it and the
// interface's asset digests are made with it.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace larkspool {

using Sha256Digest = std::array<uint8_t, 32>;

Sha256Digest sha256(std::string_view bytes);

// A digest fed piece by piece, for downloads checked while they stream to disk.
class Sha256Stream {
public:
  Sha256Stream();
  ~Sha256Stream();
  Sha256Stream(const Sha256Stream&) = delete;
  Sha256Stream& operator=(const Sha256Stream&) = delete;
  void add(std::string_view bytes);
  Sha256Digest finish();

private:
  void* ctx_;
};

// Two lower-case hexadecimal digits per byte, in order.
std::string to_hex(std::string_view bytes);
std::string to_hex(const Sha256Digest& digest);

// The file's digest as to_hex text; none when it cannot be read.
std::optional<std::string> sha256_file(const std::filesystem::path& path);

}  // namespace larkspool
