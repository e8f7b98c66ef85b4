/*
 * Builds the table of downloads from host names, paths, sizes and recorded digests, and bundles it
 * with an HTTP client and a clock for a setup run. Digests are looked up by finished address, so
 * each address must be complete before its record is made. A testing build can lay a JSON table
 * over the built-in one; both kinds of build make the table once and share it. The last two
 * functions give a model file's address and tell whether a model is on disk.
 */
#include "core/setup/manifest.h"

#include <map>
#include <string_view>

#ifdef LARKSPOOL_TESTING
#include <algorithm>
#include <cstdlib>
#include <initializer_list>

#include "core/files.h"
#include "core/json.h"
#endif

#include "core/hosts.h"
#include "core/install/ytdlp_key.h"
#include "core/log.h"
#include "core/paths/models.h"

namespace larkspool {

namespace {

// The SHA-256 of each download by its address. scripts/release-digests writes the lines
// between the two marker lines (release_digests.h); keep them as they are.
const std::map<std::string_view, std::string_view> recorded = {
    // release digests begin
    // release digests end
};

// A download whose digest is not recorded gets one that no file hashes to, so it is thrown
// away as damaged rather than installed unchecked.
std::string digest_of(const std::string& url) {
  // The whole address is the key, compared byte for byte, so changing a version or a host in
  // make_manifest needs a new digest line too.
  auto it = recorded.find(url);
  return it == recorded.end() ? std::string(64, '0') : std::string(it->second);
}

// Nothing is put between host and path, so the path must begin with "/".
std::string https(std::string_view host, std::string_view path) {
  return "https://" + std::string(host) + std::string(path);
}

// Reads r.model_base through model_file_url, so the caller must have set it already.
// `download_bytes` is taken as given and not summed from the files, so the two have to be kept in
// step by hand.
ModelRelease model_release(const ReleaseManifest& r, const ModelDescription& d, std::string title,
                           uint64_t download_bytes) {
  ModelRelease m{std::string(d.folder), std::move(title), {}, download_bytes};
  for (const ModelFile& f : d.files) {
    // The record goes in with an empty digest first, because its address is worked out from the
    // record itself.
    m.files.push_back({std::string(f.name), f.size, ""});
    m.files.back().sha256 = digest_of(model_file_url(r, m, m.files.back()));
  }
  return m;
}

ToolArchive tool(std::string id, std::string title, std::string url, std::string inner, uint64_t size,
                 ArchiveKind kind) {
  // Looked up before the return statement moves `url` away; `addon` below keeps the same order.
  std::string sha256 = digest_of(url);
  return {std::move(id), std::move(title), std::move(url), std::move(sha256), std::move(inner), size, kind};
}

AddonDownload addon(std::string title, std::string url, uint64_t size) {
  std::string sha256 = digest_of(url);
  return {std::move(title), std::move(url), size, std::move(sha256)};
}

ReleaseManifest make_manifest() {
  ReleaseManifest m;
  m.ytdlp_folder = https(kReleaseCodeHost, "/yt-dlp/yt-dlp/releases/latest/download");
  m.ytdlp_key = std::string(kYtDlpSigningKey);
  m.ffmpeg = tool("ffmpeg", "FFmpeg 9.0.1",
                  https(kReleaseCodeHost,
                        "/BtbN/FFmpeg-Builds/releases/download/autobuild-2026-08-31-13-27/"
                        "ffmpeg-n9.0.1-11-ge47273f4d9-linux64-gpl-9.0.tar.xz"),
                  "/bin/ffmpeg", 126'600'656, ArchiveKind::tar_xz);
  m.deno = tool("deno", "Deno 2.9.7",
                https(kReleaseCodeHost, "/denoland/deno/releases/download/v2.9.7/deno-x86_64-unknown-linux-gnu.zip"),
                "deno", 41'596'794, ArchiveKind::zip);
  // Must come before the two models: their digests are looked up by addresses that start with this
  // base.
  m.model_base = https(kMakerModelHost, "/models");
  m.cpu_model = model_release(m, cpu_model, "Parakeet TDT 0.6B v3 (int8)", 949'807'475);
  m.gpu_model = model_release(m, gpu_model, "Parakeet TDT 0.6B v3 (fp16)", 1'276'395'540);
  // The speech library's archive has to stay first, since the installer picks the unpacker by
  // position.
  m.gpu_addon = {
      addon("ONNX Runtime 1.28 with CUDA (sherpa-onnx 1.13.8)",
            https(kReleaseCodeHost,
                  "/k2-fsa/sherpa-onnx/releases/download/v1.13.8/"
                  "sherpa-onnx-v1.13.8-cuda-12.x-cudnn-9.x-onnxruntime1.28.2-linux-x64-gpu.tar.bz2"),
            393'010'348),
      addon("CUDA runtime 12.8",
            https(kPackageFileHost,
                  "/packages/0d/9b/a997b638fcd068ad6e4d53b8551a7d30fe8b404d6f1804abf1df69838932/"
                  "nvidia_cuda_runtime_cu12-12.8.90-py3-none-manylinux2014_x86_64.manylinux_2_17_x86_64.whl"),
            954'765),
      addon("cuBLAS 12.8",
            https(kPackageFileHost,
                  "/packages/dc/61/e24b560ab2e2eaeb3c839129175fb330dfcfc29e5203196e5541a4c44682/"
                  "nvidia_cublas_cu12-12.8.4.1-py3-none-manylinux_2_27_x86_64.whl"),
            594'346'921),
      addon("cuRAND 10.3",
            https(kPackageFileHost,
                  "/packages/fb/aa/6584b56dc84ebe9cf93226a5cde4d99080c8e90ab40f0c27bda7a0f29aa1/"
                  "nvidia_curand_cu12-10.3.9.90-py3-none-manylinux_2_27_x86_64.whl"),
            63'619'976),
      addon("cuDNN 9.19",
            https(kPackageFileHost,
                  "/packages/c5/41/65225d42fba06fb3dd3972485ea258e7dd07a40d6e01c95da6766ad87354/"
                  "nvidia_cudnn_cu12-9.19.0.56-py3-none-manylinux_2_27_x86_64.whl"),
            657'906'812),
  };
  // The sum of the five sizes above: 393,010,348 + 954,765 + 594,346,921 + 63,619,976 +
  // 657,906,812. Change it along with any of them, or the progress total will not match what is
  // downloaded.
  m.gpu_addon_bytes = 1'709'838'822;
  return m;
}

#ifdef LARKSPOOL_TESTING
// Each reader fills only the fields the JSON holds.
void read_into(const JsonReader& r, const Json& v, std::string& out) { out = r.string(v); }
void read_into(const JsonReader& r, const Json& v, uint64_t& out) { out = r.u64(v); }
void read_into(const JsonReader& r, const Json& v, ArchiveKind& out) {
  const std::string name = r.string(v);
  if (name == "zip") out = ArchiveKind::zip;
  else if (name == "tar_xz") out = ArchiveKind::tar_xz;
  else r.fail(v, "unknown archive kind `" + name + "`, expected `zip` or `tar_xz`");
}

// These must be declared before the templates that call them. When a template is instantiated,
// argument-dependent lookup searches larkspool and std for these types but not this unnamed
// namespace, so an overload declared later would not be found.
void read_into(const JsonReader& r, const Json& v, ToolArchive& t);
void read_into(const JsonReader& r, const Json& v, ReleaseFile& file);
void read_into(const JsonReader& r, const Json& v, AddonDownload& d);
void read_into(const JsonReader& r, const Json& v, ModelRelease& m);
template <class T>
void read_into(const JsonReader& r, const Json& v, std::vector<T>& out);

// A misspelt field would leave the built-in value in place unseen: every key must be known.
struct Fields {
  // Both are references, so a Fields must not outlive the reader or the JSON value.
  const JsonReader& r;
  const Json& v;
  // The check runs before any field is read, so an unknown key fails with the target still
  // untouched. `known` has to list every name later passed to the call operator; a name missing
  // here would be refused as unknown.
  Fields(const JsonReader& r, const Json& v, std::initializer_list<std::string_view> known) : r(r), v(v) {
    if (!v.is_object()) r.invalid_type(v, "a map");
    for (const auto& [key, value] : v.items())
      if (std::find(known.begin(), known.end(), key) == known.end()) r.fail(value, "unknown field `" + key + "`");
  }
  template <class T>
  void operator()(const char* name, T& out) const {
    // An absent key leaves `out` as it was, which is how built-in values survive.
    if (auto it = v.find(name); it != v.end()) read_into(r, *it, out);
  }
};

// Fills an existing record field by field: a table that gives only ffmpeg's "url" keeps its
// built-in title, size and digest.
void read_into(const JsonReader& r, const Json& v, ToolArchive& t) {
  Fields f(r, v, {"id", "title", "url", "sha256", "inner", "size", "kind"});
  f("id", t.id), f("title", t.title), f("url", t.url), f("sha256", t.sha256), f("inner", t.inner);
  f("size", t.size), f("kind", t.kind);
}
void read_into(const JsonReader& r, const Json& v, ReleaseFile& file) {
  Fields f(r, v, {"name", "size", "sha256"});
  f("name", file.name), f("size", file.size), f("sha256", file.sha256);
}
void read_into(const JsonReader& r, const Json& v, AddonDownload& d) {
  Fields f(r, v, {"title", "url", "size", "sha256"});
  f("title", d.title), f("url", d.url), f("size", d.size), f("sha256", d.sha256);
}
template <class T>
void read_into(const JsonReader& r, const Json& v, std::vector<T>& out) {
  // A list replaces the old one whole instead of merging with it. Its items start from defaults,
  // so a file given without "size" gets 0, not the built-in size.
  out.clear();
  for (const Json& item : r.array(v)) read_into(r, item, out.emplace_back());
}
// Giving "files" does not recount anything: without "download_bytes" the earlier total stays.
void read_into(const JsonReader& r, const Json& v, ModelRelease& m) {
  Fields f(r, v, {"folder", "title", "files", "download_bytes"});
  f("folder", m.folder), f("title", m.title), f("files", m.files), f("download_bytes", m.download_bytes);
}
#endif

}  // namespace

#ifdef LARKSPOOL_TESTING
ReleaseManifest release_table_from_text(std::string_view text) {
  JsonDoc doc = parse_json(text);
  JsonReader r(&doc);
  // The digests here were already looked up by the built-in addresses. A table that changes an
  // address or `model_base` keeps those digests unless it gives its own "sha256" values.
  ReleaseManifest m = make_manifest();
  Fields f(r, doc.root,
           {"ytdlp_folder", "ytdlp_asset", "ytdlp_key", "ffmpeg", "deno", "model_base", "cpu_model", "gpu_model",
            "gpu_addon", "gpu_addon_bytes"});
  f("ytdlp_folder", m.ytdlp_folder), f("ytdlp_asset", m.ytdlp_asset), f("ytdlp_key", m.ytdlp_key);
  f("ffmpeg", m.ffmpeg), f("deno", m.deno), f("model_base", m.model_base);
  f("cpu_model", m.cpu_model), f("gpu_model", m.gpu_model);
  f("gpu_addon", m.gpu_addon), f("gpu_addon_bytes", m.gpu_addon_bytes);
  return m;
}
#endif

const ReleaseManifest& release_manifest() {
#ifdef LARKSPOOL_TESTING
  // A function-local static is initialized once even when threads race to the first call, so later
  // changes to the variable have no effect.
  static const ReleaseManifest m = [] {
    const char* file = std::getenv("LARKSPOOL_TEST_RELEASES");
    if (!file) return make_manifest();
    try {
      return with_context("read the release table " + std::string(file),
                          [&] { return release_table_from_text(read_file(file)); });
    } catch (const std::exception& e) {
      // A table that cannot be read or parsed is logged and the built-in one used; the error does
      // not reach the caller.
      log_line(std::string("LARKSPOOL_TEST_RELEASES: ") + as_error(e).message());
      return make_manifest();
    }
  }();
#else
  static const ReleaseManifest m = make_manifest();
#endif
  return m;
}

std::shared_ptr<const SetupEnv> built_in_setup_env() {
  // The environment holds its own copy of the manifest. The HTTP client is a shared object that
  // this pointer does not own, hence the deleter that does nothing; a default one would delete it
  // when the last reference goes.
  static const auto env = std::make_shared<const SetupEnv>(
      SetupEnv{release_manifest(), std::shared_ptr<const HttpClient>(&shared_http_client(), [](const HttpClient*) {}),
               system_clock()});
  return env;
}

// Also forms the key for digest lookup, so a change to how the parts are joined must be matched in
// the recorded addresses. A base ending in "/models//" with folder "f" and name "n" ends in
// "/models/f/n".
std::string model_file_url(const ReleaseManifest& m, const ModelRelease& model, const ReleaseFile& file) {
  std::string base = m.model_base;
  while (base.ends_with('/')) base.pop_back();
  return base + "/" + model.folder + "/" + file.name;
}

// Compares sizes without reading contents, so it is cheap enough to call repeatedly. A model that
// lists no files counts as complete.
bool model_complete(const std::filesystem::path& models_folder, const ModelRelease& model) {
  for (const ReleaseFile& f : model.files) {
    std::error_code ec;
    // The error_code overload turns a missing file into a plain "not complete" instead of an
    // exception.
    auto size = std::filesystem::file_size(models_folder / model.folder / f.name, ec);
    if (ec || size != f.size) return false;
  }
  return true;
}

}  // namespace larkspool
