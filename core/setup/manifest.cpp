#include "core/setup/manifest.h"

#include "core/hosts.h"
#include "core/install/ytdlp_key.h"
#include "core/paths/models.h"

namespace larkspool {

namespace {

// A digest that is not recorded here yet. No file hashes to it, so such a download is
// thrown away as damaged rather than installed unchecked.
const std::string unrecorded(64, '0');

std::string https(std::string_view host, std::string_view path) {
  return "https://" + std::string(host) + std::string(path);
}

ModelRelease model_release(const ModelDescription& d, std::string title, uint64_t download_bytes) {
  ModelRelease m{std::string(d.folder), std::move(title), {}, download_bytes};
  for (const ModelFile& f : d.files) m.files.push_back({std::string(f.name), f.size, unrecorded});
  return m;
}

ReleaseManifest make_manifest() {
  ReleaseManifest m;
  m.ytdlp_folder = https(kReleaseCodeHost, "/yt-dlp/yt-dlp/releases/latest/download");
  m.ytdlp_key = std::string(kYtDlpSigningKey);
  m.ffmpeg = {"ffmpeg", "FFmpeg 9.0.1",
              https(kReleaseCodeHost,
                    "/BtbN/FFmpeg-Builds/releases/download/autobuild-2026-08-31-13-27/"
                    "ffmpeg-n9.0.1-11-ge47273f4d9-linux64-gpl-9.0.tar.xz"),
              unrecorded, "/bin/ffmpeg", 126'600'656, ArchiveKind::tar_xz};
  m.deno = {"deno", "Deno 2.9.7",
            https(kReleaseCodeHost, "/denoland/deno/releases/download/v2.9.7/deno-x86_64-unknown-linux-gnu.zip"),
            unrecorded, "deno", 41'596'794, ArchiveKind::zip};
  m.model_base = https(kMakerModelHost, "/models");
  m.cpu_model = model_release(cpu_model, "Parakeet TDT 0.6B v3 (int8)", 949'807'475);
  m.gpu_model = model_release(gpu_model, "Parakeet TDT 0.6B v3 (fp16)", 1'276'395'540);
  m.gpu_addon = {
      {"ONNX Runtime 1.28 with CUDA (sherpa-onnx 1.13.8)",
       https(kReleaseCodeHost, "/k2-fsa/sherpa-onnx/releases/download/v1.13.8/"
                               "sherpa-onnx-v1.13.8-cuda-12.x-cudnn-9.x-onnxruntime1.28.2-linux-x64-gpu.tar.bz2"),
       393'010'348, unrecorded},
      {"CUDA runtime 12.8",
       https(kPackageFileHost, "/packages/0d/9b/a997b638fcd068ad6e4d53b8551a7d30fe8b404d6f1804abf1df69838932/"
                               "nvidia_cuda_runtime_cu12-12.8.90-py3-none-manylinux2014_x86_64.manylinux_2_17_x86_64.whl"),
       954'765, unrecorded},
      {"cuBLAS 12.8",
       https(kPackageFileHost, "/packages/dc/61/e24b560ab2e2eaeb3c839129175fb330dfcfc29e5203196e5541a4c44682/"
                               "nvidia_cublas_cu12-12.8.4.1-py3-none-manylinux_2_27_x86_64.whl"),
       594'346'921, unrecorded},
      {"cuRAND 10.3",
       https(kPackageFileHost, "/packages/fb/aa/6584b56dc84ebe9cf93226a5cde4d99080c8e90ab40f0c27bda7a0f29aa1/"
                               "nvidia_curand_cu12-10.3.9.90-py3-none-manylinux_2_27_x86_64.whl"),
       63'619'976, unrecorded},
      {"cuDNN 9.19",
       https(kPackageFileHost, "/packages/c5/41/65225d42fba06fb3dd3972485ea258e7dd07a40d6e01c95da6766ad87354/"
                               "nvidia_cudnn_cu12-9.19.0.56-py3-none-manylinux_2_27_x86_64.whl"),
       657'906'812, unrecorded},
  };
  m.gpu_addon_bytes = 1'709'838'822;
  return m;
}

}  // namespace

const ReleaseManifest& release_manifest() {
  static const ReleaseManifest m = make_manifest();
  return m;
}

std::shared_ptr<const SetupEnv> built_in_setup_env() {
  static const auto env = std::make_shared<const SetupEnv>(SetupEnv{
      release_manifest(), std::shared_ptr<const HttpClient>(&shared_http_client(), [](const HttpClient*) {}),
      system_clock()});
  return env;
}

std::string model_file_url(const ReleaseManifest& m, const ModelRelease& model, const ReleaseFile& file) {
  std::string base = m.model_base;
  while (base.ends_with('/')) base.pop_back();
  return base + "/" + model.folder + "/" + file.name;
}

bool model_complete(const std::filesystem::path& models_folder, const ModelRelease& model) {
  for (const ReleaseFile& f : model.files) {
    std::error_code ec;
    auto size = std::filesystem::file_size(models_folder / model.folder / f.name, ec);
    if (ec || size != f.size) return false;
  }
  return true;
}

}  // namespace larkspool
