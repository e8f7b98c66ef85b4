// Turns the interface's build folder into a C++ source: every file Brotli-compressed, the
// SHA-256 digests of its scripts and of the start page's inline scripts, and the page icon's
// pixels as the window icon.
#include <brotli/encode.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/sha256.h"

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string brotli(const std::string& plain, bool text) {
  size_t size = BrotliEncoderMaxCompressedSize(plain.size());
  if (size == 0) size = plain.size() + 1024;
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, text ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC,
                             plain.size(), reinterpret_cast<const uint8_t*>(plain.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data())))
    throw std::runtime_error("brotli compression failed");
  out.resize(size);
  return out;
}

std::string base64(const unsigned char* data, size_t n) {
  static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < n; i += 3) {
    uint32_t v = uint32_t(data[i]) << 16;
    if (i + 1 < n) v |= uint32_t(data[i + 1]) << 8;
    if (i + 2 < n) v |= data[i + 2];
    out += t[(v >> 18) & 63];
    out += t[(v >> 12) & 63];
    out += i + 1 < n ? t[(v >> 6) & 63] : '=';
    out += i + 2 < n ? t[v & 63] : '=';
  }
  return out;
}

std::string digest_source(const std::string& bytes) {
  const larkspool::Sha256Digest md = larkspool::sha256(bytes);
  return "'sha256-" + base64(md.data(), md.size()) + "'";
}

// The text between each opening and closing tag of the inline scripts of a page.
std::vector<std::string> inline_scripts(const std::string& html) {
  std::vector<std::string> out;
  size_t pos = 0;
  for (;;) {
    size_t open = html.find("<script", pos);
    if (open == std::string::npos) break;
    size_t gt = html.find('>', open);
    if (gt == std::string::npos) break;
    size_t close = html.find("</script>", gt);
    if (close == std::string::npos) break;
    std::string tag = html.substr(open, gt - open);
    if (tag.find(" src=") == std::string::npos) out.push_back(html.substr(gt + 1, close - gt - 1));
    pos = close + 9;
  }
  return out;
}

uint32_t be32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
         uint32_t(uint8_t(s[at + 3]));
}

// 8-bit RGBA or RGB, not interlaced: that is how the page icon is made.
std::vector<uint8_t> png_rgba(const std::string& png, uint32_t& w, uint32_t& h) {
  if (png.size() < 8 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0)
    throw std::runtime_error("favicon.png is not a PNG");
  std::string idat;
  int color = -1;
  for (size_t at = 8; at + 8 <= png.size();) {
    uint32_t len = be32(png, at);
    std::string type = png.substr(at + 4, 4);
    if (at + 12 + len > png.size()) throw std::runtime_error("favicon.png is cut short");
    std::string data = png.substr(at + 8, len);
    if (type == "IHDR") {
      w = be32(data, 0);
      h = be32(data, 4);
      if (uint8_t(data[8]) != 8 || uint8_t(data[12]) != 0)
        throw std::runtime_error("favicon.png must be 8-bit and not interlaced");
      color = uint8_t(data[9]);
    } else if (type == "IDAT") {
      idat += data;
    }
    at += 12 + len;
  }
  if (color != 6 && color != 2) throw std::runtime_error("favicon.png must be RGB or RGBA");
  size_t bpp = color == 6 ? 4 : 3;
  size_t stride = w * bpp;
  std::vector<uint8_t> raw(h * (stride + 1));
  uLongf raw_len = raw.size();
  if (uncompress(raw.data(), &raw_len, reinterpret_cast<const Bytef*>(idat.data()), idat.size()) != Z_OK ||
      raw_len != raw.size())
    throw std::runtime_error("favicon.png does not inflate");
  std::vector<uint8_t> pix(h * stride);
  for (size_t y = 0; y < h; ++y) {
    uint8_t f = raw[y * (stride + 1)];
    const uint8_t* in = &raw[y * (stride + 1) + 1];
    uint8_t* out = &pix[y * stride];
    const uint8_t* up = y ? &pix[(y - 1) * stride] : nullptr;
    for (size_t x = 0; x < stride; ++x) {
      int a = x >= bpp ? out[x - bpp] : 0;
      int b = up ? up[x] : 0;
      int c = (up && x >= bpp) ? up[x - bpp] : 0;
      int pred = 0;
      switch (f) {
        case 0:
          pred = 0;
          break;
        case 1:
          pred = a;
          break;
        case 2:
          pred = b;
          break;
        case 3:
          pred = (a + b) / 2;
          break;
        case 4: {
          int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
          break;
        }
        default:
          throw std::runtime_error("favicon.png has an unknown filter");
      }
      out[x] = uint8_t(in[x] + pred);
    }
  }
  if (bpp == 4) return pix;
  std::vector<uint8_t> rgba;
  for (size_t i = 0; i < pix.size(); i += 3) rgba.insert(rgba.end(), {pix[i], pix[i + 1], pix[i + 2], 255});
  return rgba;
}

void bytes_array(std::ostream& out, const std::string& name, const std::string& bytes) {
  out << "alignas(16) const uint8_t " << name << "[] = {";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % 20 == 0) out << "\n ";
    out << ' ' << unsigned(uint8_t(bytes[i])) << ',';
  }
  if (bytes.empty()) out << "0";
  out << "\n};\n";
}

std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: embed_assets <interface build folder> <output.cpp>\n";
    return 2;
  }
  try {
    fs::path root = argv[1];
    struct File {
      std::string key, plain, packed;
    };
    std::vector<File> files;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
      if (!e.is_regular_file()) continue;
      std::string key = "/" + fs::relative(e.path(), root).generic_string();
      std::string plain = read_file(e.path());
      bool text = !(ends_with(key, ".png") || ends_with(key, ".jpg") || ends_with(key, ".woff2"));
      files.push_back({key, plain, brotli(plain, text)});
    }
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.key < b.key; });
    auto index = std::find_if(files.begin(), files.end(), [](const File& f) { return f.key == "/index.html"; });
    if (index == files.end()) throw std::runtime_error("the interface build has no index.html");

    std::ostringstream out;
    out << "// Generated from the interface's build output. Do not edit.\n"
           "#include \"apps/desktop/context/assets.h\"\n\nnamespace larkspool {\nnamespace {\n\n";
    for (size_t i = 0; i < files.size(); ++i) bytes_array(out, "file" + std::to_string(i), files[i].packed);

    out << "\nconst EmbeddedFile kFiles[] = {\n";
    for (size_t i = 0; i < files.size(); ++i)
      out << "  {" << quoted(files[i].key) << ", {file" << i << ", " << files[i].packed.size() << "}, "
          << files[i].plain.size() << "},\n";
    out << "};\n\nconst CspDigest kScriptDigests[] = {\n";
    size_t scripts = 0;
    for (const auto& f : files)
      if (ends_with(f.key, ".js")) {
        out << "  {DigestKind::Script, " << quoted(digest_source(f.plain)) << "},\n";
        ++scripts;
      }
    if (!scripts) out << "  {DigestKind::Script, \"\"},\n";
    out << "};\n\n";
    size_t pages = 0;
    std::ostringstream page_table;
    for (const auto& f : files) {
      if (!ends_with(f.key, ".html")) continue;
      auto inl = inline_scripts(f.plain);
      out << "const CspDigest kPage" << pages << "[] = {\n";
      for (const auto& s : inl) out << "  {DigestKind::Script, " << quoted(digest_source(s)) << "},\n";
      if (inl.empty()) out << "  {DigestKind::Script, \"\"},\n";
      out << "};\n";
      page_table << "  {" << quoted(f.key) << ", std::span<const CspDigest>(kPage" << pages << ", " << inl.size()
                 << ")},\n";
      ++pages;
    }
    out << "\nconst PageDigests kPages[] = {\n" << page_table.str() << "};\n\n";

    auto icon = std::find_if(files.begin(), files.end(), [](const File& f) { return f.key == "/favicon.png"; });
    if (icon == files.end()) throw std::runtime_error("the interface build has no favicon.png");
    uint32_t w = 0, h = 0;
    auto rgba = png_rgba(icon->plain, w, h);
    if (w != 32 || h != 32) throw std::runtime_error("favicon.png must be 32 x 32");
    bytes_array(out, "kIconRgba", std::string(rgba.begin(), rgba.end()));

    out << "\n}  // namespace\n\n"
           "const EmbeddedAssets& embedded_assets() {\n"
           "  static const EmbeddedAssets assets{kFiles, std::span<const CspDigest>(kScriptDigests, "
        << scripts
        << "), kPages};\n  return assets;\n}\n\n"
           "const WindowIcon& default_window_icon() {\n"
           "  static const WindowIcon icon{"
        << w << ", " << h
        << ", kIconRgba};\n"
           "  return icon;\n}\n\n}  // namespace larkspool\n";

    std::string text = out.str();
    fs::path target = argv[2];
    fs::path tmp = target;
    tmp += ".tmp";
    {
      std::ofstream o(tmp, std::ios::binary);
      o << text;
      if (!o) throw std::runtime_error("cannot write " + tmp.string());
    }
    fs::rename(tmp, target);
  } catch (const std::exception& e) {
    std::cerr << "embed_assets: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
