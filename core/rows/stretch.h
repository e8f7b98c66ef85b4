#pragma once
// One range of a VOD queued for transcription, as the rows of `stretches` hold it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace larkspool {

enum class StretchStatus { Queued, Downloading, Ready, Transcribing, Paused, Done, Error, None };

struct Stretch {
  int64_t id = 0;
  int64_t vod_id = 0;
  double start = 0;
  std::optional<double> end;  // absent: to the end of the VOD
  StretchStatus status = StretchStatus::Queued;
  double progress = 0;
  std::optional<double> reached;
  std::optional<std::string> error;
  std::optional<std::string> model;
  std::optional<std::filesystem::path> audio;  // absent when read from a VOD row
};

std::string_view stretch_status_word(StretchStatus s);
// Exact, case-sensitive; any other text is `Error`.
StretchStatus parse_stretch_status(std::string_view text);

// The record as the interface gets it: id, vod_id, start, end, status, progress, reached,
// error, model (the audio path is not sent).
Json stretch_json(const Stretch& s);

}  // namespace larkspool
