#pragma once
// The model table a test build of the program accepts in LARKSPOOL_TEST_MODEL_TABLE: lay a
// model (the tiny generated one) into the processor model's folder and hand the program the
// table of what lies there, so it counts as complete.
#include <filesystem>
#include <string>

namespace larkspool::testing {

// [[name, size], ...] of the regular files in `folder`, by name.
std::string model_table_of(const std::filesystem::path& folder);

}  // namespace larkspool::testing
