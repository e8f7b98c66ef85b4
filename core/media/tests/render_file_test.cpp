// The edit render with the real ffmpeg: one graph, or runs joined, and what either leaves.
#include "core/media/render_file.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/media/probe.h"
#include "core/media/tests/media_test_util.h"
#include "core/process/registry.h"
#include "tests/support/temp_dir.h"

using namespace larkspool;
using namespace larkspool::testing;
namespace fs = std::filesystem;

namespace {

const ClipEncoding h264{ClipCodec::H264, ClipQuality::Proxy};

struct RenderFile : ::testing::Test {
  TempDir dir;
  fs::path clips = dir / "clips";
  fs::path video = dir / "a.mp4", sound = dir / "b.m4a";

  RenderFile() {
    fs::create_directories(clips);
    make_fixture(video, {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=30:duration=10", "-f", "lavfi", "-i",
                         "sine=frequency=440:duration=10", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "30", "-c:a",
                         "aac", "-shortest"});
    make_fixture(sound, {"-f", "lavfi", "-i", "sine=frequency=880:duration=4", "-c:a", "aac"});
  }

  RenderLayout layout(std::vector<RenderPart> parts) {
    return lay_out_render(std::move(parts), [](const fs::path& f) { return probe_media(real_ffmpeg(), f); });
  }
  std::vector<std::string> names_in_clips() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(clips)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
};

// What a file holds: its streams, chapters and length, the times of its frames and its
// decoded sound.
struct Facts {
  nlohmann::json streams, chapters;
  double duration = 0;
  std::string frame_times;
  std::vector<float> sound;
};

Facts facts_of(const fs::path& f) {
  Facts out;
  auto probe = nlohmann::json::parse(
      run_real("ffprobe", {"-v", "error", "-show_entries",
                           "format=duration:stream=codec_type,codec_name,width,height,sample_rate,channels:"
                           "chapter=start_time,end_time:chapter_tags=title",
                           "-of", "json", f.string()}));
  out.streams = probe["streams"];
  out.chapters = probe["chapters"];
  out.duration = std::stod(probe["format"]["duration"].get<std::string>());
  std::string times = run_real("ffprobe", {"-v", "error", "-select_streams", "v", "-show_entries", "packet=pts_time",
                                           "-of", "csv=p=0", f.string()});
  Args lines = lines_of(times);
  std::sort(lines.begin(), lines.end(),
            [](const std::string& a, const std::string& b) { return std::stod(a) < std::stod(b); });
  for (const std::string& l : lines) out.frame_times += l + "\n";
  std::string pcm = run_real("ffmpeg", {"-v", "error", "-i", f.string(), "-map", "0:a", "-f", "f32le", "-"});
  out.sound.resize(pcm.size() / sizeof(float));
  std::memcpy(out.sound.data(), pcm.data(), out.sound.size() * sizeof(float));
  return out;
}

// Cut into runs of three parts, an edit comes out as it does from one graph: the same
// streams, chapters and frame times, the same sound at the same samples (the joins' gaps
// filled as the concat filter fills them; a run's own seek resamples a file's sound from
// another phase, far below hearing), the same length within a frame; and only the file is
// left.
TEST_F(RenderFile, RunsJoinToWhatOneGraphMakes) {
  struct Case {
    const char* what;
    std::vector<RenderPart> parts;
    std::string ext;
    std::vector<std::string> types;  // the streams' codec types; the last the chapter track
  };
  const std::vector<Case> cases = {
      {"picture and sound, a run of holes alone, a run of sound under black",
       {{video, 0.5, 0.75},
        {video, 1, 1.25},
        {video, 2, 2.5},
        {std::nullopt, 0, 0.2},
        {std::nullopt, 0, 0.3},
        {std::nullopt, 0, 0.15},
        {sound, 0.5, 1.0},
        {video, 3.1, 3.35},
        {sound, 1, 1.1}},
       "mp4",
       {"video", "audio", "data"}},
      {"sound alone",
       {{sound, 0, 0.5}, {std::nullopt, 0, 0.25}, {sound, 1, 1.3}, {sound, 2, 2.2}, {std::nullopt, 0, 0.1}},
       "m4a",
       {"audio", "data"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RenderLayout l = layout(c.parts);
    ASSERT_EQ(render_file_ext(h264.codec, l.shape.picture), c.ext);
    const std::vector<RenderChapter> chapters = {{0, "One"}, {0.6, "Two's"}, {1.2, "Three"}};
    fs::path one = clips / ("1-1." + c.ext), runs = clips / ("1-2." + c.ext);
    std::vector<double> reports;
    render_to_file(
        real_ffmpeg(), l, h264, chapters, one, new_cancel_flag(), [](double) {}, std::chrono::hours(1),
        *system_clock());
    render_to_file(
        real_ffmpeg(), l, h264, chapters, runs, new_cancel_flag(), [&](double f) { reports.push_back(f); },
        std::chrono::hours(1), *system_clock(), 3);
    EXPECT_EQ(names_in_clips(), (std::vector<std::string>{one.filename(), runs.filename()}));
    Facts a = facts_of(one), b = facts_of(runs);
    EXPECT_EQ(a.streams, b.streams);
    std::vector<std::string> types;
    for (const auto& st : b.streams) types.push_back(st["codec_type"]);
    EXPECT_EQ(types, c.types) << b.streams.dump();
    EXPECT_EQ(a.chapters, b.chapters);
    EXPECT_EQ(a.chapters.size(), 3u);
    EXPECT_NEAR(a.duration, b.duration, 1 / 30.0);
    EXPECT_EQ(a.frame_times, b.frame_times);
    ASSERT_EQ(a.sound.size(), b.sound.size());
    float most = 0;
    for (size_t i = 0; i < a.sound.size(); ++i) most = std::max(most, std::fabs(a.sound[i] - b.sound[i]));
    EXPECT_LT(most, 1e-3f);
    ASSERT_FALSE(reports.empty());
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
    EXPECT_EQ(reports.back(), 1.0);
    fs::remove(one);
    fs::remove(runs);
  }
  EXPECT_TRUE(process_registry().groups().empty());
}

// A render in runs that is cancelled between runs, or whose join fails, leaves neither the
// file nor any work file of its own.
TEST_F(RenderFile, AStoppedOrFailedRenderInRunsLeavesNothing) {
  const fs::path real = real_ffmpeg();
  struct Case {
    const char* what;
    std::string script;  // the ffmpeg's body after its shebang
    bool cancel_after_first_run;
    std::string error;
  };
  const Case cases[] = {
      {"cancelled after its first run", "exec '" + real.string() + "' \"$@\"\n", true, canceled_error().message()},
      {"its join refused",
       "case \" $* \" in *\" concat \"*) echo 'no joining today' >&2; exit 1;; esac\nexec '" + real.string() +
           "' \"$@\"\n",
       false, "ffmpeg couldn't make the video: no joining today\nffmpeg ended with exit code 1"},
  };
  RenderLayout l = layout({{video, 0.5, 1}, {video, 2, 2.5}, {video, 3, 3.5}, {video, 4, 4.5}, {video, 5, 5.5}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::path ffmpeg = write_script(dir / "ffmpeg", c.script);
    CancelFlag cancel = new_cancel_flag();
    size_t runs_seen = 0;
    fs::path output = clips / "2-1.mp4";
    std::string err = error_of([&] {
      render_to_file(
          ffmpeg, l, h264, {{0, "Start"}}, output, cancel,
          [&](double f) {
            // The first run is 2 of the 5 parts, 0.9 of the progress is the runs'.
            if (f >= 0.9 * 2 / 5 - 1e-9 && c.cancel_after_first_run) {
              ++runs_seen;
              raise_flag(cancel);
            }
          },
          std::chrono::hours(1), *system_clock(), 2);
    });
    EXPECT_EQ(err, c.error);
    if (c.cancel_after_first_run) {
      EXPECT_GE(runs_seen, 1u);
    }
    EXPECT_TRUE(names_in_clips().empty()) << names_in_clips().front();
    EXPECT_TRUE(process_registry().groups().empty());
    fs::remove(ffmpeg);
  }
}

}  // namespace
