#pragma once
// What the setup downloads and how each download is checked: the one table of release
// addresses, exact sizes, SHA-256 digests and yt-dlp's signing key. Nothing is taken into use
// unless it matches this table (or, for yt-dlp, the checksum list signed with this key).
// Tests hand the setup a table of their own that points at a loopback server.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/install/install.h"
#include "core/net/http.h"

namespace larkspool {

// A program taken out of a release archive.
struct ToolArchive {
  std::string id;     // its name in bin, and the item of its progress records
  std::string title;  // shown in the progress steps
  std::string url;
  std::string sha256;
  std::string inner;  // which member is the program (install.h's member_matches)
  uint64_t size = 0;
  ArchiveKind kind = ArchiveKind::zip;
};

struct ReleaseFile {
  std::string name;
  uint64_t size = 0;
  std::string sha256;
};

struct ModelRelease {
  std::string folder;  // inside "models"
  std::string title;
  std::vector<ReleaseFile> files;  // in download order
  uint64_t download_bytes = 0;     // what the progress and the status count for it
};

// One of the GPU add-on's downloads: the speech library's archive first, then the wheels.
struct AddonDownload {
  std::string title;
  std::string url;
  uint64_t size = 0;
  std::string sha256;
};

struct ReleaseManifest {
  std::string ytdlp_folder;  // the latest release's download folder, no "/" at the end
  std::string ytdlp_asset = "yt-dlp_linux";
  std::string ytdlp_key;  // armoured OpenPGP public key
  ToolArchive ffmpeg, deno;
  std::string model_base;  // ends in "/models"
  ModelRelease cpu_model, gpu_model;
  std::vector<AddonDownload> gpu_addon;
  uint64_t gpu_addon_bytes = 0;
};

// The program's own table. Only a test build reads LARKSPOOL_TEST_RELEASES, a JSON file that
// replaces it (release_table_from_text), once, at the first call; a release build has no way
// to change it.
const ReleaseManifest& release_manifest();

#ifdef LARKSPOOL_TESTING
// A table in JSON with ReleaseManifest's field names (tool archives' `kind` "zip" or "tar_xz");
// a field left out keeps the built-in table's value. Throws the JSON reader's error for
// another shape.
ReleaseManifest release_table_from_text(std::string_view text);
#endif

// Everything a setup run reaches out with.
struct SetupEnv {
  ReleaseManifest manifest;
  std::shared_ptr<const HttpClient> http;
  std::shared_ptr<const Clock> clock;
};
std::shared_ptr<const SetupEnv> built_in_setup_env();

// A model file's address: the base without trailing "/", the folder and the name.
std::string model_file_url(const ReleaseManifest& m, const ModelRelease& model, const ReleaseFile& file);
// Each model file is in the folder with exactly its size (links followed), in order.
bool model_complete(const std::filesystem::path& models_folder, const ModelRelease& model);

}  // namespace larkspool
