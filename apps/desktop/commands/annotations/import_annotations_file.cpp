// Importing an annotations file from this computer, with the chat file beside it when there
// is one. The page never calls it (it reads any path it is given): its row is off the page,
// and the file is read up to the same cap as a fetched one.
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "apps/desktop/commands/annotations/annotations.h"
#include "apps/desktop/commands/annotations/annotations_import.h"
#include "apps/desktop/runtime.h"
#include "core/annotations/import.h"
#include "core/annotations/import_texts.h"
#include "core/annotations/service.h"
#include "core/files.h"
#include "core/text.h"

namespace larkspool::desktop {

namespace fs = std::filesystem;

namespace {

// The chat file of "x.json" is "x.chat.json" beside it; none for another name.
std::optional<fs::path> chat_file_of(const fs::path& path) {
  const std::string name = path.filename().native();
  if (!larkspool::is_valid_utf8(name) || name.size() < 5 || !name.ends_with(".json")) return std::nullopt;
  const std::string stem = name.substr(0, name.size() - 5);
  if (stem.ends_with(".chat")) return std::nullopt;
  return path.parent_path() / (stem + ".chat.json");
}

bool names_a_chat_file(const fs::path& path) {
  const std::string name = path.filename().native();
  return larkspool::is_valid_utf8(name) && name.ends_with(".chat.json");
}

// A chat file checked whole already: read once more, handed over a batch at a time.
ImportedChat chat_from_file(const fs::path& file, size_t count) {
  return {count, [file](const larkspool::ChatBatchSink& sink) {
            std::FILE* f = std::fopen(file.c_str(), "rbe");
            if (!f)
              throw larkspool::os_error(
                  errno, larkspool::fill_text(annotations_texts::read_path, {larkspool::display_path(file)}));
            struct Close {
              std::FILE* f;
              ~Close() { std::fclose(f); }
            } close{f};
            larkspool::read_chat_bytes([f](char* into, size_t n) { return std::fread(into, 1, n, f); },
                                       larkspool::display_path(file), &sink);
          }};
}

AnnotationsImport read_annotations_file(const fs::path& path) {
  if (names_a_chat_file(path)) throw Error(std::string(annotations_texts::chat_file_picked));
  std::optional<std::string> text = larkspool::read_file_up_to(path, larkspool::kAnnotationsFileLimit);
  if (!text)
    throw Error(
        larkspool::fill_text(annotations_texts::annotations_too_big,
                             {larkspool::fill_text(annotations_texts::bigger_than,
                                                   {larkspool::group_digits(larkspool::kAnnotationsFileLimit)})}));
  AnnotationsImport import{std::nullopt, larkspool::read_annotations_text(*text), std::nullopt};
  text.reset();
  if (std::optional<fs::path> chat = chat_file_of(path); chat && larkspool::regular_file_exists(*chat))
    import.chat = chat_from_file(*chat, larkspool::check_chat_file(*chat));
  return import;
}

}  // namespace

larkspool::Json cmd_import_annotations_file(AppState& state, std::string path) {
  AnnotationsImport import = TaskRuntime::get().blocking([&] { return read_annotations_file(fs::path(path)); });
  return import_annotations(state, std::move(import));
}

}  // namespace larkspool::desktop
