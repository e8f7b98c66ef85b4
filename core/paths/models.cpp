/*
 * Decides whether a model's files are all there, by size alone, and clears other folders out of
 * the models folder. Test builds can swap the processor model's table for one parsed from an
 * environment variable.
 */
#include "core/paths/models.h"

#include <sys/stat.h>

#include <system_error>

#include "core/log.h"
#include "core/text.h"

#ifdef LARKSPOOL_TESTING
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "core/guarded.h"
#include "core/json.h"
#endif

namespace larkspool {

#ifdef LARKSPOOL_TESTING
namespace {
// The views in `files` point at the strings in `names`. A deque leaves its elements where they are
// when it grows or is moved, so the views stay good.
struct TestTable {
  std::deque<std::string> names;
  std::vector<ModelFile> files;
};
}  // namespace

ModelDescription model_table_from_text(std::string_view text) {
  // Never freed: descriptions handed out point into it.
  static auto* tables = new Guarded<std::deque<TestTable>>();
  JsonDoc doc = parse_json(text);
  JsonReader r(&doc);
  if (!doc.root.is_array()) r.invalid_type(doc.root, "a list of [name, size] pairs");
  TestTable table;
  for (const Json& pair : doc.root) {
    if (!pair.is_array() || pair.size() != 2) r.invalid_type(pair, "a [name, size] pair");
    table.names.push_back(r.string(pair[0]));
    // The view must be taken from the stored string, as the one the reader returned is gone after
    // the line above.
    table.files.push_back({table.names.back(), r.u64(pair[1])});
  }
  // Calls may come from several threads. Adding to the outer deque leaves earlier tables in place,
  // so spans already handed out hold.
  auto kept = tables->lock();
  kept->push_back(std::move(table));
  return {cpu_model_folder_name, kept->back().files};
}
#endif

const ModelDescription& processor_model() {
#ifdef LARKSPOOL_TESTING
  // Set once, at the first call. A table that can't be read is logged and the built-in model is
  // used.
  static const ModelDescription model = [] {
    const char* text = std::getenv("LARKSPOOL_TEST_MODEL_TABLE");
    if (!text) return cpu_model;
    try {
      return model_table_from_text(text);
    } catch (const std::exception& e) {
      log_line(std::string("LARKSPOOL_TEST_MODEL_TABLE: ") + as_error(e).message());
      return cpu_model;
    }
  }();
  return model;
#else
  return cpu_model;
#endif
}

bool model_files_complete(const fs::path& model_folder, const ModelDescription& model) {
  for (const auto& f : model.files) {
    struct stat st;
    if (::stat((model_folder / f.name).c_str(), &st) != 0 || uint64_t(st.st_size) != f.size) return false;
  }
  return true;
}

void tidy_models_folder(const fs::path& models_folder) {
  std::error_code ec;
  fs::directory_iterator it(models_folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::string name = utf8_lossy(it->path().filename().native());
    if (name.starts_with('.') || name == cpu_model_folder_name || name == gpu_model_folder_name) continue;
    struct stat st;
    // This follows links, so a link to a folder goes on to removal, while plain files and dangling
    // links stay.
    if (::stat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    // An error code of its own keeps a failed removal from ending the loop, which stops on `ec`.
    std::error_code ignored;
    fs::remove_all(it->path(), ignored);  // a link goes itself; nothing behind it is followed
  }
}

}  // namespace larkspool
