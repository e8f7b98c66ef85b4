#pragma once
// The worker's command line.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace larkspool::worker {

struct WorkerArgs {
  std::string model;
  std::string ffmpeg;
  double start = 0;
  std::optional<double> end;
  uint64_t batch = 1;
  bool cuda = false;
  bool exit_on_stdin_close = false;
  std::string input;
};

// Reads the arguments after the program's name; the first problem is thrown as Error.
WorkerArgs parse_worker_args(const std::vector<std::string>& args);

// A decimal float as the command line takes it; throws Error with the reader's message.
double parse_float_arg(std::string_view text);
// Decimal digits with an optional plus sign; throws Error with the reader's message.
uint64_t parse_unsigned_arg(std::string_view text);

}  // namespace larkspool::worker
