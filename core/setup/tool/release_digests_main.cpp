// larkspool_release_digests SOURCE: fetches every download of the program's release table
// (core/setup/release_digests.h) through the program's HTTP client and writes their SHA-256
// into SOURCE, core/setup/manifest.cpp. Nothing is written unless every download is whole.
#include <cstdio>
#include <iostream>
#include <string>

#include "core/error.h"
#include "core/files.h"
#include "core/setup/release_digests.h"

using namespace larkspool;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: larkspool_release_digests core/setup/manifest.cpp\n";
    return 2;
  }
  const std::filesystem::path source = argv[1];
  try {
    const std::string text = read_file(source);
    with_recorded_digests(text, {});  // a source without its markers fails before any download
    CancelFlag cancel = new_cancel_flag();
    std::vector<std::pair<std::string, std::string>> digests;
    for (const ReleaseDownload& d : release_downloads(release_manifest())) {
      std::cerr << "Fetching " << d.name << " (" << d.size << " bytes)\n";
      int shown = 0;
      std::string digest = fetch_release_digest(shared_http_client(), d, cancel, [&](uint64_t got) {
        const int percent = d.size ? int(got * 100 / d.size) : 100;
        if (percent >= shown + 10) {
          shown = percent - percent % 10;
          std::cerr << "  " << shown << "%\n";
        }
      });
      std::cerr << "  " << digest << "\n";
      digests.emplace_back(d.url, std::move(digest));
    }
    write_file_atomic(source, with_recorded_digests(text, digests));
    std::cout << "Wrote " << digests.size() << " digests into " << source.string() << ".\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "The digests were not written: " << as_error(e).message() << ".\n";
    return 1;
  }
}
