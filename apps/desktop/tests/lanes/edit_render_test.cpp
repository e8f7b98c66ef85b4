// The edit render through the clip lane and the render commands, on a real library with the
// real ffmpeg (and a stand-in where ffmpeg must hang or be watched).
#include "apps/desktop/lanes/edit_render.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>

#include "apps/desktop/commands/edits/job_commands.h"
#include "apps/desktop/jobs/lane_table.h"
#include "apps/desktop/lanes/clip_lane.h"
#include "apps/desktop/tests/app_state_fixture.h"
#include "core/clips/leftovers.h"
#include "core/clips/write.h"
#include "core/files.h"
#include "core/flicks.h"
#include "core/media/file_run.h"
#include "core/media/render_graph.h"
#include "core/paths/layout.h"
#include "core/paths/paths.h"
#include "core/process/registry.h"
#include "core/process/tools.h"

namespace larkspool::desktop::testing {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using larkspool::flicks_from_seconds;

fs::path system_ffmpeg() { return *larkspool::find_on_path("ffmpeg"); }

// What a shell command prints on its standard output.
std::string output_of(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  return out;
}

// The codec types of a probe's streams, in order.
std::vector<std::string> stream_types(const larkspool::Json& facts) {
  std::vector<std::string> out;
  for (const auto& s : facts["streams"]) out.push_back(s["codec_type"].get<std::string>());
  return out;
}
// An MP4 with chapters: the picture, the sound and the muxer's QuickTime chapter track,
// which ffprobe lists as a data stream.
const std::vector<std::string> mp4_with_chapters = {"video", "audio", "data"};

void generate(const std::string& inputs, const std::string& codecs, const fs::path& file) {
  std::string cmd = system_ffmpeg().string() + " -v error -y " + inputs + " " + codecs + " '" + file.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

struct EditRender : AppStateTest {
  larkspool::ManualClock made;  // created_at of new rows
  std::thread lane;
  fs::path clips = larkspool::clips_folder(folders.storage);

  EditRender() {
    state->events = events.sink();
    larkspool::leftovers().lock()->entries.clear();
  }
  ~EditRender() override {
    state->jobs->clips.stop();
    if (lane.joinable()) lane.join();
  }
  void start_lane() { lane = start_clip_lane(*state, lane_row("clips").name); }

  // A listed VOD playing `file` as its own media.
  int64_t vod_of(const fs::path& file, double duration) {
    int64_t vod = add_listed_vod({.duration = duration});
    lib.prepare("UPDATE vods SET source_path = ?2 WHERE id = ?1").bind_all(vod, file.string()).run();
    return vod;
  }
  // 20 s of 320x240 at 30 frames a second with a tone.
  int64_t video_vod() {
    fs::path file = dir / "a.mp4";
    generate("-f lavfi -i testsrc=size=320x240:rate=30:duration=20 -f lavfi -i sine=duration=20",
             "-c:v libx264 -pix_fmt yuv420p -g 30 -c:a aac -shortest", file);
    return vod_of(file, 20);
  }
  int64_t sound_vod() {
    fs::path file = dir / "b.m4a";
    generate("-f lavfi -i sine=frequency=880:duration=10", "-c:a aac", file);
    return vod_of(file, 10);
  }
  // A VOD whose file went from a folder that is still there: its pieces are holes.
  int64_t lost_vod() { return vod_of(dir / "gone.mp4", 60); }

  int64_t new_edit() {
    return larkspool::insert_clip(lib, "Edit", std::nullopt, made);  // its render row waits
  }
  void piece(int64_t edit, int64_t vod, double a, double b, const std::vector<larkspool::FlickPair>& struck = {}) {
    larkspool::insert_root_piece(lib, edit, vod, flicks_from_seconds(a), flicks_from_seconds(b), "p", struck);
  }
  void chapter(int64_t edit, int64_t vod, double at, const std::string& title) {
    larkspool::insert_mark_row(lib, edit, {vod, "chapter", flicks_from_seconds(at), title, {}}, made);
  }

  std::string status(int64_t id) { return text_of("SELECT status FROM renders WHERE clip_id = ?1", id); }
  std::string error(int64_t id) { return text_of("SELECT coalesce(error, '') FROM renders WHERE clip_id = ?1", id); }
  fs::path file_of(int64_t id) { return text_of("SELECT file_path FROM renders WHERE clip_id = ?1", id); }
  bool settles(int64_t id) {
    return larkspool::poll_until(*larkspool::system_clock(), 300s, 20ms, [&] {
      std::string s = status(id);
      return s != "waiting" && s != "cutting";
    });
  }
  std::vector<std::string> clip_files() {
    std::vector<std::string> out;
    std::error_code ec;
    for (const fs::path& f : fs::directory_iterator(clips, ec)) out.push_back(f.filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  std::vector<int64_t> queue() {
    return state->jobs->clips.inspect(
        [](const auto& s) { return std::vector<int64_t>(s.queue.begin(), s.queue.end()); });
  }
  bool registry_empty() {
    return larkspool::poll_until(*larkspool::system_clock(), 30s, 20ms,
                                 [] { return larkspool::process_registry().groups().empty(); });
  }
  // A stand-in ffmpeg in the tools folder: `render` runs for the render's command (the one
  // with -progress); everything else goes to the real ffmpeg.
  void tool_ffmpeg(const std::string& render) {
    fs::path bin = larkspool::tools_folder(folders);
    fs::create_directories(bin);
    fs::path p = bin / "ffmpeg";
    std::ofstream(p) << "#!/bin/sh\nfor a in \"$@\"; do [ \"$a\" = -progress ] && {\n"
                     << render << "\n}; done\nexec '" << system_ffmpeg().string() << "' \"$@\"\n";
    fs::permissions(p, fs::perms(0755));
  }
};

TEST_F(EditRender, AFourPartEditRendersWithItsChapters) {
  int64_t a = video_vod(), b = sound_vod(), lost = lost_vod();
  int64_t edit = new_edit();
  piece(edit, a, 1, 3);
  piece(edit, a, 5, 7);
  piece(edit, lost, 0, 1.5);  // silence and black
  piece(edit, b, 2, 4);       // sound under black
  chapter(edit, a, 1, "Intro");
  chapter(edit, a, 6, "Mid=part;#\\");
  start_lane();
  EXPECT_EQ(call("render_edit_now", {{"id", edit}}).body, "null");
  ASSERT_TRUE(settles(edit));
  ASSERT_EQ(status(edit), "ready") << error(edit);
  fs::path file = file_of(edit);
  EXPECT_EQ(file.extension(), ".mp4");
  std::string probe = output_of(
      "ffprobe -v error -count_frames -show_entries format=duration:stream=nb_read_frames,"
      "codec_type:chapter_tags=title -of json '" +
      file.string() + "'");
  larkspool::Json facts = larkspool::Json::parse(probe);
  EXPECT_NEAR(std::stod(facts["format"]["duration"].get<std::string>()), 7.5, 0.05) << probe;
  EXPECT_EQ(stream_types(facts), mp4_with_chapters) << probe;
  for (const auto& s : facts["streams"])
    if (s["codec_type"] == "video") EXPECT_EQ(s["nb_read_frames"], "225") << probe;
  ASSERT_EQ(facts["chapters"].size(), 2u) << probe;
  EXPECT_EQ(facts["chapters"][0]["tags"]["title"], "Intro");
  // The space that keeps ffmpeg's reader from taking the line's end into the title stays.
  EXPECT_EQ(facts["chapters"][1]["tags"]["title"], "Mid=part;#\\ ");
  // Only the file itself is left: no chapters, graph or part file.
  EXPECT_EQ(clip_files(), std::vector<std::string>{file.filename().string()});
  EXPECT_EQ(text_of("SELECT encoding FROM renders WHERE clip_id = ?1", edit),
            R"({"codec":"h264","quality":"standard"})");
  ASSERT_TRUE(events.wait_for([&](const std::vector<larkspool::testing::RecordedEvent>& all) {
    return !all.empty() && all.back().name == "edit" && all.back().payload["status"] == "ready";
  }));
  EXPECT_EQ(events.named("edit").front()["status"], "cutting");
  EXPECT_TRUE(registry_empty());
}

// More pieces than one graph takes: the edit renders in runs and comes out as one file of
// its whole length, with the streams and chapters of one graph's render, and no run's file
// is left. ffmpeg reads an MP4's first chapter back at 0 wherever it starts, so the chapters
// that show the joins' times come after one at the start.
TEST_F(EditRender, ALongEditRendersInRuns) {
  int64_t a = video_vod();
  int64_t edit = new_edit();
  const int pieces = int(larkspool::max_graph_parts) + 20;
  for (int i = 0; i < pieces; ++i) piece(edit, a, 0.15 * i, 0.15 * i + 0.1);  // three frames each
  chapter(edit, a, 0, "Start");
  chapter(edit, a, 0.15 * 30, "Thirty");
  chapter(edit, a, 0.15 * 90, "Ninety");
  start_lane();
  call("render_edit_now", {{"id", edit}});
  ASSERT_TRUE(settles(edit));
  ASSERT_EQ(status(edit), "ready") << error(edit);
  fs::path file = file_of(edit);
  std::string probe = output_of(
      "ffprobe -v error -count_frames -show_entries format=duration:stream=nb_read_frames,"
      "codec_type:chapter=start_time:chapter_tags=title -of json '" +
      file.string() + "'");
  larkspool::Json facts = larkspool::Json::parse(probe);
  EXPECT_NEAR(std::stod(facts["format"]["duration"].get<std::string>()), pieces * 0.1, 1 / 30.0) << probe;
  ASSERT_EQ(stream_types(facts), mp4_with_chapters) << probe;
  EXPECT_EQ(facts["streams"][0]["nb_read_frames"], std::to_string(pieces * 3)) << probe;
  ASSERT_EQ(facts["chapters"].size(), 3u) << probe;
  const std::pair<const char*, double> want[] = {{"Start", 0}, {"Thirty", 3.0}, {"Ninety", 9.0}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(facts["chapters"][i]["tags"]["title"], want[i].first) << probe;
    EXPECT_NEAR(std::stod(facts["chapters"][i]["start_time"].get<std::string>()), want[i].second, 0.001) << probe;
  }
  EXPECT_EQ(clip_files(), std::vector<std::string>{file.filename().string()});
  EXPECT_TRUE(registry_empty());
}

TEST_F(EditRender, ASoundOnlyWavGetsNoChaptersFile) {
  larkspool::write_file_atomic(larkspool::settings_file(folders), R"({"clip_codec":"prores"})");
  fs::path args = dir / "args";
  tool_ffmpeg("printf '%s\\n' \"$@\" > '" + args.string() + "'");
  int64_t b = sound_vod();
  int64_t edit = new_edit();
  piece(edit, b, 1, 3);
  chapter(edit, b, 2, "Never written");
  start_lane();
  call("render_edit_now", {{"id", edit}});
  ASSERT_TRUE(settles(edit));
  ASSERT_EQ(status(edit), "ready") << error(edit);
  EXPECT_EQ(file_of(edit).extension(), ".wav");
  std::string given = larkspool::read_file(args);
  EXPECT_EQ(given.find("ffmetadata"), std::string::npos) << given;
  EXPECT_NE(given.find("-map_metadata\n-1\n-map_chapters\n-1\n"), std::string::npos) << given;
  EXPECT_NE(given.find("-filter_complex_script\n"), std::string::npos) << given;
}

// The graph file goes as "-/filter_complex" to an ffmpeg that dropped "-filter_complex_script"
// and as the old option to one that knows only it; which one is learnt once per ffmpeg.
TEST_F(EditRender, TheGraphGoesInTheFormTheFfmpegKnows) {
  const std::string real = system_ffmpeg().string();
  fs::path args = dir / "args";
  // Each render's argv, one per line, closed by "--".
  const std::string record =
      "case \" $* \" in *\" -progress \"*) printf '%s\\n' \"$@\" -- >> '" + args.string() + "';; esac\n";
  struct Case {
    const char* ffmpeg;
    std::string script;              // after the shebang and the record
    std::vector<std::string> flags;  // the graph option of each render run, two renders
  };
  const Case cases[] = {
      {"a current one: refuses the old option, passes the new one on as the old",
       "for x in \"$@\"; do shift; case \"$x\" in\n"
       "  -filter_complex_script) echo \"Unrecognized option 'filter_complex_script'.\" >&2;\n"
       "    echo 'Error splitting the argument list: Option not found' >&2; exit 1;;\n"
       "  -/filter_complex) set -- \"$@\" -filter_complex_script;;\n"
       "  *) set -- \"$@\" \"$x\";;\nesac; done\nexec '" +
           real + "' \"$@\"\n",
       {"-/filter_complex", "-/filter_complex"}},
      {"Debian's own, which knows only the old option",
       "exec '" + real + "' \"$@\"\n",
       {"-/filter_complex", "-filter_complex_script", "-filter_complex_script"}},
  };
  int64_t a = video_vod();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ffmpeg);
    fs::path bin = larkspool::tools_folder(folders);
    fs::create_directories(bin);
    fs::remove(args);
    fs::path tool = bin / "ffmpeg";
    fs::remove(tool);  // a new file: nothing learnt of the last one applies
    std::ofstream(tool) << "#!/bin/sh\n" << record << c.script;
    fs::permissions(tool, fs::perms(0755));

    int64_t edit = new_edit();
    piece(edit, a, 1, 3);
    piece(edit, a, 5, 6);
    if (!lane.joinable()) start_lane();
    for (int round = 0; round < 2; ++round) {
      call("render_edit_now", {{"id", edit}});
      ASSERT_TRUE(settles(edit));
      ASSERT_EQ(status(edit), "ready") << error(edit);
    }
    fs::path file = file_of(edit);
    std::string probe = output_of("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + file.string() + "'");
    EXPECT_NEAR(std::atof(probe.c_str()), 3.0, 0.05) << probe;

    std::vector<std::string> flags;
    std::set<std::string> parts;  // the files ffmpeg wrote
    std::vector<std::string> run;
    const std::string given = larkspool::read_file(args);
    for (std::string_view line : larkspool::split_lines(given)) {
      if (line != "--") {
        run.emplace_back(line);
        continue;
      }
      auto graph = std::find_if(run.begin(), run.end(), [](const std::string& w) { return w.ends_with(".graph"); });
      ASSERT_NE(graph, run.end());
      ASSERT_NE(graph, run.begin());
      flags.push_back(*(graph - 1));
      parts.insert(run.back());
      EXPECT_TRUE(larkspool::is_render_work_name(fs::path(run.back()).filename().native())) << run.back();
      EXPECT_EQ(fs::path(*graph).parent_path(), clips);
      EXPECT_EQ(std::count(run.begin(), run.end(), "-filter_complex_script") +
                    std::count(run.begin(), run.end(), "-/filter_complex"),
                1);
      run.clear();
    }
    EXPECT_EQ(flags, c.flags);
    EXPECT_EQ(parts.size(), 2u) << "each render writes a file of its own";
    // The graph went with the render's other work files.
    EXPECT_EQ(clip_files(), std::vector<std::string>{file.filename().string()});
    fs::remove(file);
  }
}

// A VOD not known to be sound only, whose file holds only sound: the planned mp4 becomes an
// m4a, and with that name taken the render takes the next make number.
TEST_F(EditRender, ASoundOnlyFileInAVideoContainerTakesTheNextFreeMake) {
  fs::path file = dir / "sound.mp4";
  generate("-f lavfi -i sine=duration=6", "-c:a aac", file);
  int64_t vod = vod_of(file, 6);
  int64_t edit = new_edit();
  piece(edit, vod, 1, 3);
  fs::create_directories(clips);
  fs::path taken = larkspool::clip_render_path(folders.storage, edit, 1, "m4a");
  std::ofstream(taken) << "someone else's";
  start_lane();
  call("render_edit_now", {{"id", edit}});
  ASSERT_TRUE(settles(edit));
  ASSERT_EQ(status(edit), "ready") << error(edit);
  EXPECT_EQ(file_of(edit), larkspool::clip_render_path(folders.storage, edit, 2, "m4a"));
  EXPECT_EQ(one("SELECT make FROM renders WHERE clip_id = ?1", edit), 2);
  EXPECT_EQ(larkspool::read_file(taken), "someone else's");
  EXPECT_EQ(clip_files(), (std::vector<std::string>{taken.filename().string(), file_of(edit).filename().string()}));
}

TEST_F(EditRender, StoppingTheRunningRenderPutsItBackToWaiting) {
  fs::path started = dir / "started";
  tool_ffmpeg(": > '" + started.string() + "'\nexec sleep 600");
  int64_t a = video_vod();
  int64_t edit = new_edit();
  piece(edit, a, 1, 3);
  start_lane();
  call("render_edit_now", {{"id", edit}});
  ASSERT_TRUE(larkspool::poll_until(*larkspool::system_clock(), 120s, 20ms, [&] { return fs::exists(started); }));
  EXPECT_EQ(status(edit), "cutting");
  EXPECT_EQ(call("stop_render", {{"id", edit}}).body, "null");
  ASSERT_TRUE(registry_empty());
  ASSERT_TRUE(larkspool::poll_until(*larkspool::system_clock(), 60s, 20ms, [&] {
    return state->jobs->clips.inspect([](const auto& s) { return !s.current.has_value(); });
  }));
  EXPECT_EQ(status(edit), "waiting");
  EXPECT_EQ(error(edit), "");
  EXPECT_TRUE(clip_files().empty()) << clip_files().front();
}

// The lane is not started: the commands act on the queue alone.
TEST_F(EditRender, RenderNowQueuesOnceAndStopTakesItOut) {
  int64_t edit = new_edit();
  EXPECT_EQ(call("render_edit_now", {{"id", edit}}).body, "null");
  EXPECT_EQ(status(edit), "cutting");
  lib.prepare("UPDATE renders SET status = 'error' WHERE clip_id = ?1").bind_all(edit).run();
  EXPECT_EQ(call("render_edit_now", {{"id", edit}}).body, "null");
  EXPECT_EQ(queue(), std::vector<int64_t>{edit});
  EXPECT_EQ(status(edit), "error");  // the second call touches nothing

  size_t sent = events.named("edit").size();
  EXPECT_EQ(call("stop_render", {{"id", edit}}).body, "null");
  EXPECT_TRUE(queue().empty());
  EXPECT_EQ(status(edit), "waiting");
  ASSERT_EQ(events.named("edit").size(), sent + 1);
  EXPECT_EQ(events.named("edit").back()["status"], "waiting");
  // Neither queued nor running: nothing happens.
  EXPECT_EQ(call("stop_render", {{"id", edit}}).body, "null");
  EXPECT_EQ(events.named("edit").size(), sent + 1);
  // An id that names no clip is still queued; its render then finds nothing to change.
  EXPECT_EQ(call("render_edit_now", {{"id", 9999}}).body, "null");
  EXPECT_EQ(queue(), std::vector<int64_t>{9999});
}

TEST_F(EditRender, ARenderWhoseRowCannotBeStoredLeavesNoFile) {
  lib.prepare(
         "CREATE TRIGGER refuse_ready BEFORE UPDATE ON renders WHEN NEW.status = 'ready' "
         "BEGIN SELECT RAISE(ABORT, 'the disk is full'); END")
      .run();
  int64_t a = video_vod();
  int64_t edit = new_edit();
  piece(edit, a, 1, 2);
  start_lane();
  call("render_edit_now", {{"id", edit}});
  // The lane ends the job with the row as it was.
  ASSERT_TRUE(larkspool::poll_until(*larkspool::system_clock(), 120s, 20ms, [&] {
    return queue().empty() && state->jobs->clips.inspect([](const auto& s) { return !s.current.has_value(); });
  }));
  EXPECT_EQ(status(edit), "cutting");
  EXPECT_TRUE(clip_files().empty()) << clip_files().front();
}

TEST_F(EditRender, EditLinesThroughTheCommand) {
  int64_t vod = add_listed_vod({.duration = 60});
  int64_t edit = new_edit();
  piece(edit, vod, 10, 20);
  piece(edit, vod, 30, 40);
  add_segment(vod, 18, 22, "across the end");
  add_segment(vod, 29, 31, "across the start", "[]", "Ana");
  EXPECT_EQ(call("edit_lines", {{"id", edit}}).body,
            R"([{"start":8.0,"end":10.0,"text":"across the end"},)"
            R"({"start":10.0,"end":11.0,"text":"across the start","speaker":"Ana"}])");
  // As captions the first one meets the cut, but the next one starts right there.
  EXPECT_EQ(
      call("edit_captions", {{"id", edit}}).body,
      R"([{"start":8.0,"end":10.0,"text":"across the end"},{"start":10.0,"end":11.0,"text":"across the start"}])");
  EXPECT_EQ(call("edit_lines", {{"id", 9999}}).body, "[]");
}

TEST_F(EditRender, EditThumbFallsBack) {
  int64_t a = video_vod(), lost = lost_vod();
  fs::path thumbs = larkspool::thumb_path(folders.storage, "x").parent_path();
  fs::create_directories(thumbs);
  std::ofstream(thumbs / "lost.jpg") << "THUMB";
  auto set_thumb = [&](int64_t vod, const std::string& name) {
    lib.prepare("UPDATE vods SET thumb = ?2 WHERE id = ?1").bind_all(vod, name).run();
  };
  set_thumb(lost, "lost.jpg");
  auto thumb = [&](int64_t id) { return call("edit_thumb", {{"id", id}}).body; };

  // A first piece struck whole is passed over: the picture comes from the video.
  int64_t struck_first = new_edit();
  piece(struck_first, lost, 0, 10, {{0, flicks_from_seconds(10)}});
  piece(struck_first, a, 1, 3);
  std::string jpeg = thumb(struck_first);
  ASSERT_GE(jpeg.size(), 3u);
  EXPECT_EQ(jpeg.substr(0, 3), "\xff\xd8\xff");

  // Nothing shows the first piece: its VOD's thumbnail file, and only a plain name of one.
  int64_t lost_first = new_edit();
  piece(lost_first, lost, 1, 3);
  piece(lost_first, a, 1, 3);
  EXPECT_EQ(thumb(lost_first), "THUMB");
  for (std::string name : {"../lost.jpg", "sub/lost.jpg", ""}) {
    set_thumb(lost, name);
    EXPECT_EQ(thumb(lost_first), "") << name;
  }
  EXPECT_EQ(thumb(new_edit()), "");
  EXPECT_EQ(thumb(9999), "");
}

}  // namespace
}  // namespace larkspool::desktop::testing
