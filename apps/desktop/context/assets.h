#pragma once
// The interface's built files, compiled into the program Brotli-compressed, with the
// SHA-256 digests of its scripts for the page's content-security policy.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace larkspool {

enum class DigestKind { Script, Style };

// "'sha256-{44 base64 characters}'": 53 characters.
struct CspDigest {
  DigestKind kind;
  std::string_view source;
};

struct EmbeddedFile {
  std::string_view key;                 // the file's path in the interface build, "/" first
  std::span<const uint8_t> compressed;  // one Brotli stream
  uint64_t plain_size;                  // bytes once decompressed
};

struct PageDigests {
  std::string_view key;                // "/index.html"
  std::span<const CspDigest> digests;  // the page's inline scripts
};

struct EmbeddedAssets {
  std::span<const EmbeddedFile> files;        // sorted by key (exact byte order)
  std::span<const CspDigest> script_digests;  // one per script file, in build order
  std::span<const PageDigests> page_digests;
};

// The table generated from this build's interface.
const EmbeddedAssets& embedded_assets();

// 32 x 32 RGBA (4,096 bytes, rows from the top): the pixels of "/favicon.png".
struct WindowIcon {
  uint32_t width = 0;
  uint32_t height = 0;
  std::span<const uint8_t> rgba;
};
const WindowIcon& default_window_icon();

// What a lookup answers: plain bytes, MIME type, and a policy text for HTML pages only.
struct ServedAsset {
  std::vector<uint8_t> bytes;
  std::string mime;
  std::optional<std::string> csp;
};

// The exact-key lookup; nullptr when the table has no such key.
const EmbeddedFile* find_embedded(const EmbeddedAssets& assets, std::string_view key);

// Decompresses one file in full. Throws Error when the stream is broken.
std::vector<uint8_t> decompress_embedded(const EmbeddedFile& file);

// The MIME type for a key and its leading bytes (".svg" first, then known signatures,
// then the extension).
std::string asset_mime_type(std::string_view key, std::span<const uint8_t> bytes);

}  // namespace larkspool
