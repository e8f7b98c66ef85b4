#pragma once
// The speech models: each a folder inside "models" with five files of exact sizes. A model
// counts as present only when every file has its size (content is checked when it is
// downloaded, not here), and the models folder holds nothing but the two model folders.
#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "core/paths/paths.h"

namespace larkspool {

struct ModelFile {
  std::string_view name;
  uint64_t size;
};

struct ModelDescription {
  std::string_view folder;           // inside "models"
  std::span<const ModelFile> files;  // in the order they are checked
};

inline constexpr ModelFile cpu_model_files[] = {{"decoder.int8.onnx", 47'233'763},
                                                {"encoder.int8.onnx", 41'894'229},
                                                {"encoder.int8.weights", 854'036'480},
                                                {"joiner.int8.onnx", 6'549'064},
                                                {"tokens.txt", 93'939}};
inline constexpr ModelFile gpu_model_files[] = {{"decoder.fp16.onnx", 23'621'639},
                                                {"encoder.fp16.onnx", 21'835'082},
                                                {"encoder.fp16.weights", 1'218'199'040},
                                                {"joiner.fp16.onnx", 12'645'840},
                                                {"tokens.txt", 93'939}};

// The model the processor runs, and the one the graphics card runs.
inline constexpr ModelDescription cpu_model{cpu_model_folder_name, cpu_model_files};
inline constexpr ModelDescription gpu_model{gpu_model_folder_name, gpu_model_files};

// The processor model as the program checks it before transcribing: `cpu_model`. Only a
// test build reads LARKSPOOL_TEST_MODEL_TABLE, a table of the files to expect in its place
// (the tiny generated model), once, at the first call; a release build has no way to change it.
const ModelDescription& processor_model();

#ifdef LARKSPOOL_TESTING
// The env variable's table: a JSON list of [file name, size in bytes] pairs, checked in list
// order, in the processor model's folder. Throws the JSON reader's error for another shape.
// The table is kept for the life of the process.
ModelDescription model_table_from_text(std::string_view text);
#endif

// True when each file of `model` in `model_folder` has its size (links followed); false at
// the first file that is missing, unreadable or of another size.
bool model_files_complete(const std::filesystem::path& model_folder, const ModelDescription& model);

// Removes every folder inside `models_folder` (links to folders as links) but the two model
// folders and names beginning with "."; other entries stay. Every failure is ignored.
void tidy_models_folder(const std::filesystem::path& models_folder);

}  // namespace larkspool
