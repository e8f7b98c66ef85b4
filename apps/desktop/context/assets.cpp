/*
 * Looks up the interface's embedded files by key, unpacks them whole and names their MIME type. A
 * lookup yields a pointer into the table, and decompress_embedded expands that entry's stream into
 * a new buffer. Nothing here keeps state, so the calls do not depend on each other.
 */
#include "apps/desktop/context/assets.h"

#include <brotli/decode.h>

#include <algorithm>

#include "core/error.h"
#include "core/text.h"

namespace larkspool {

const EmbeddedFile* find_embedded(const EmbeddedAssets& assets, std::string_view key) {
  // The search needs the table sorted in the byte order string_view compares by, or keys that are
  // present would be missed. It gives the first key not less than the wanted one, so equality is
  // still to be checked.
  auto it = std::lower_bound(assets.files.begin(), assets.files.end(), key,
                             [](const EmbeddedFile& f, std::string_view k) { return f.key < k; });
  if (it == assets.files.end() || it->key != key) return nullptr;
  return &*it;
}

std::vector<uint8_t> decompress_embedded(const EmbeddedFile& file) {
  std::vector<uint8_t> out(file.plain_size);
  // Goes in as the buffer's capacity and comes back as the bytes written, so a stream shorter than
  // plain_size is caught too.
  size_t size = out.size();
  auto result = BrotliDecoderDecompress(file.compressed.size(), file.compressed.data(), &size, out.data());
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != file.plain_size)
    throw Error("the embedded file " + std::string(file.key) + " does not decompress");
  return out;
}

namespace {

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

bool starts_with_bytes(std::span<const uint8_t> b, std::string_view sig, size_t at = 0) {
  if (b.size() < at + sig.size()) return false;
  // char may be signed: without the cast 0x89 would be -119 and never equal 137.
  return std::equal(sig.begin(), sig.end(), b.begin() + at,
                    [](char c, uint8_t x) { return static_cast<uint8_t>(c) == x; });
}

}  // namespace

std::string asset_mime_type(std::string_view key, std::span<const uint8_t> bytes) {
  if (ends_with(key, ".svg")) return "image/svg+xml";
  if (starts_with_bytes(bytes, "\x89PNG\r\n\x1a\n")) return "image/png";
  if (starts_with_bytes(bytes, "\xff\xd8\xff")) return "image/jpeg";
  if (starts_with_bytes(bytes, "GIF87a") || starts_with_bytes(bytes, "GIF89a")) return "image/gif";
  // RIFF holds other formats too, so the name after its four-byte length, at offset 8, decides.
  if (starts_with_bytes(bytes, "RIFF") && starts_with_bytes(bytes, "WEBP", 8)) return "image/webp";
  if (starts_with_bytes(bytes, "wOFF")) return "font/woff";
  if (starts_with_bytes(bytes, "wOF2")) return "font/woff2";
  size_t dot = key.rfind('.');
  size_t slash = key.rfind('/');
  std::string ext;
  // A dot before the last slash belongs to a folder: "/a.b/file" has its dot at 2 and its slash at
  // 4, so ext stays empty.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash))
    for (char c : key.substr(dot + 1)) ext += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  if (ext == "html" || ext == "htm") return "text/html";
  if (ext == "js" || ext == "mjs") return "text/javascript";
  if (ext == "css") return "text/css";
  if (ext == "json") return "application/json";
  if (ext == "webmanifest") return "application/manifest+json";
  if (ext == "png") return "image/png";
  if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
  if (ext == "ico") return "image/vnd.microsoft.icon";
  if (ext == "woff2") return "font/woff2";
  if (ext == "woff") return "font/woff";
  if (ext == "wasm") return "application/wasm";
  if (ext == "txt") return "text/plain";
  return "application/octet-stream";
}

}  // namespace larkspool
