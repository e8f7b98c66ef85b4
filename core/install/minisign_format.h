#pragma once
// What minisign's verifier and its signer share: the algorithm names and the prehash.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace larkspool {

inline constexpr std::string_view kMinisignLegacy = "Ed";     // Ed25519 over the file
inline constexpr std::string_view kMinisignPrehashed = "ED";  // over its BLAKE2b-512 hash

// BLAKE2b-512 of the bytes, or of the file read in 1 MiB pieces.
std::array<uint8_t, 64> minisign_prehash(std::string_view bytes);
std::array<uint8_t, 64> minisign_prehash_file(const std::filesystem::path& file);

}  // namespace larkspool
