// The edit render's pure half: inputs, graph, chapters and command line, on text alone.
#include "core/media/render_graph.h"

#include <gtest/gtest.h>

#include <map>

#include "core/error.h"

using namespace larkspool;
namespace fs = std::filesystem;

namespace {

// Sound is on by default, so a test names the last argument only for a picture without sound.
MediaProbe with_picture(uint32_t w, uint32_t h, double rate, bool sound = true) {
  MediaProbe p;
  p.video = VideoProbe{};
  // `p.video` has to hold a value before the arrow reaches into it, hence the empty VideoProbe
  // assigned first.
  p.video->width = w;
  p.video->height = h;
  p.video->frame_rate = rate;
  p.has_audio = sound;
  return p;
}
// Leaves `video` unset, which is how a layout learns that a file has no picture to scale and must
// be shown as black.
MediaProbe sound_only() {
  MediaProbe p;
  p.has_audio = true;
  return p;
}

// Probes from a table, counting the asks per file.
struct Probes {
  // `at` throws for a path missing from this table, so a test also fails when a file it didn't
  // list is probed.
  std::map<fs::path, MediaProbe> known;
  // Adds up over the whole life of the object, across several layouts, so a count of 1 proves that
  // later steps asked nothing again.
  std::map<fs::path, int> asked;
  // The returned function holds `this`, so the Probes object must outlive every use of it.
  std::function<MediaProbe(const fs::path&)> fn() {
    return [this](const fs::path& f) {
      ++asked[f];
      return known.at(f);
    };
  }
};

// The times are seconds in the file's own time, start then end, not a start and a length.
RenderPart file_part(const char* f, double a, double b) { return {fs::path(f), a, b}; }
// No path means a hole. It runs from 0 to `d`, so its length comes from end minus start as for a
// file part.
RenderPart silence(double d) { return {std::nullopt, 0, d}; }

// Two file parts with picture, a silent part and a sound-only part: 7.5 s.
RenderLayout four_parts(Probes& probes) {
  // The two pictures differ in size and rate on purpose: the edit takes 320x240 at 30 from the
  // first, and the second has to be fitted to it. The table is replaced, while the counts in
  // `asked` stay.
  probes.known = {
      {"/m/a.mp4", with_picture(320, 240, 30)}, {"/m/c.mp4", with_picture(640, 480, 25)}, {"/m/b.m4a", sound_only()}};
  return lay_out_render(
      {file_part("/m/a.mp4", 1, 3), file_part("/m/c.mp4", 0, 2), silence(1.5), file_part("/m/b.m4a", 2, 4)},
      probes.fn());
}

TEST(RenderGraph, FourPartEditMatchesItsGolden) {
  Probes probes;
  RenderLayout l = four_parts(probes);
  // Four parts need only three inputs, since the silent one reads no file.
  EXPECT_EQ(l.inputs.size(), 3u);
  EXPECT_DOUBLE_EQ(l.total, 7.5);
  EXPECT_TRUE(l.shape.picture);
  EXPECT_EQ(l.shape.width, 320u);
  EXPECT_EQ(l.shape.height, 240u);
  // Each input is shaped once (its size, then its sound), each part trimmed from its branch.
  const std::string fit =
      "scale=320:240:force_original_aspect_ratio=decrease,pad=320:240:(ow-iw)/2:(oh-ih)/2,"
      "setsar=1,format=yuv420p";
  const std::string sound = "aresample=48000,aformat=sample_fmts=fltp:channel_layouts=stereo";
  // Trim times count from the input's seek point, which lies one second before the part but not
  // below 0, and both ends are moved half a millisecond earlier. The part at 2 to 4 is sought to
  // 1, so it becomes 1 to 3, then 0.9995 to 2.9995. The part at 0 to 2 can't start below 0, so
  // only its end moves. The concat filter wants its segments alike and their pads in order,
  // picture then sound, hence the shared fit and the black made for parts without a picture.
  const std::string golden =
      "[0:v:0]" + fit + "[i0v0];[0:a:0]" + sound + "[i0a0];" + "[1:v:0]" + fit + "[i1v0];[1:a:0]" + sound + "[i1a0];" +
      "[2:a:0]" + sound + "[i2a0];" +
      "[i0v0]trim=start=0.999500:end=2.999500,setpts=PTS-STARTPTS,fps=30[v0];"
      "[i0a0]atrim=start=0.999500:end=2.999500,asetpts=PTS-STARTPTS[a0];"
      "[i1v0]trim=start=0.000000:end=1.999500,setpts=PTS-STARTPTS,fps=30[v1];"
      "[i1a0]atrim=start=0.000000:end=1.999500,asetpts=PTS-STARTPTS[a1];"
      "color=c=black:s=320x240:r=30:d=1.500000,format=yuv420p[v2];"
      "anullsrc=r=48000:cl=stereo,atrim=duration=1.500000,aformat=sample_fmts=fltp:channel_layouts=stereo[a2];"
      "color=c=black:s=320x240:r=30:d=2.000000,format=yuv420p[v3];"
      "[i2a0]atrim=start=0.999500:end=2.999500,asetpts=PTS-STARTPTS[a3];"
      "[v0][a0][v1][a1][v2][a2][v3][a3]concat=n=4:v=1:a=1[v][a]";
  EXPECT_EQ(render_filter_graph(l), golden);
}

TEST(RenderGraph, SoundOnlyWithoutInputsAndOddSizes) {
  Probes probes;
  // With no picture in any part, the graph makes no black either: concat gets `v=0` and has a
  // single output, `[a]`.
  RenderLayout holes = lay_out_render({silence(2), silence(0.5)}, probes.fn());
  EXPECT_FALSE(holes.shape.picture);
  EXPECT_EQ(render_filter_graph(holes),
            "anullsrc=r=48000:cl=stereo,atrim=duration=2.000000,aformat=sample_fmts=fltp:channel_layouts=stereo[a0];"
            "anullsrc=r=48000:cl=stereo,atrim=duration=0.500000,aformat=sample_fmts=fltp:channel_layouts=stereo[a1];"
            "[a0][a1]concat=n=2:v=0:a=1[a]");
  struct Case {
    uint32_t w, h;
    double rate;
    uint32_t ew, eh;
    double erate;
  };
  // Sizes are brought down to even numbers, which yuv420p needs, but not below 2: 321x241 gives
  // 320x240 and 1x2 gives 2x2. A rate of 0 falls back to 30, while 29.97 is kept as it is.
  for (const Case& c : {Case{321, 241, 0, 320, 240, 30}, Case{1, 2, 29.97, 2, 2, 29.97}}) {
    // The sound-only file comes first in the edit, so the shape has to be taken from the first
    // file with a picture, not from the first part.
    probes.known = {{"/m/s.wav", sound_only()}, {"/m/v.mp4", with_picture(c.w, c.h, c.rate, false)}};
    RenderLayout l = lay_out_render({file_part("/m/s.wav", 0, 1), file_part("/m/v.mp4", 0, 1)}, probes.fn());
    EXPECT_EQ(l.shape.width, c.ew);
    EXPECT_EQ(l.shape.height, c.eh);
    EXPECT_DOUBLE_EQ(l.shape.rate, c.erate);
    // A file without sound plays silence.
    EXPECT_NE(render_filter_graph(l).find("anullsrc=r=48000:cl=stereo,atrim=duration=1.000000,"), std::string::npos);
  }
}

TEST(RenderGraph, ThePartThatDoesNotEndAfterItStartsIsRefused) {
  Probes probes;
  probes.known = {{"/m/a.mp4", with_picture(320, 240, 30)}};
  try {
    // The first part is valid and its file is known, so the empty `asked` below shows that all
    // parts are checked before any file is probed. Equal start and end count as a refusal too.
    lay_out_render({file_part("/m/a.mp4", 1, 3), file_part("/m/a.mp4", 4.5, 4.5)}, probes.fn());
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), "A piece has to end after it starts (4.5 to 4.5).");
  }
  EXPECT_TRUE(probes.asked.empty());
}

// Parts of one file share an input while they follow each other in file order, close by.
TEST(RenderGraph, InputsAreSharedPerFileInOrder) {
  Probes probes;
  probes.known = {{"/m/a.mp4", with_picture(320, 240, 30)}, {"/m/b.mp4", with_picture(320, 240, 30)}};
  RenderLayout l =
      lay_out_render({file_part("/m/a.mp4", 10, 20), file_part("/m/b.mp4", 0, 1), file_part("/m/a.mp4", 30, 40),
                      file_part("/m/a.mp4", 5, 8), file_part("/m/a.mp4", 100, 110)},
                     probes.fn());
  EXPECT_EQ(probes.asked, (std::map<fs::path, int>{{"/m/a.mp4", 1}, {"/m/b.mp4", 1}}));
  ASSERT_EQ(l.inputs.size(), 4u);
  EXPECT_EQ(l.part_input, (std::vector<size_t>{0, 1, 0, 2, 3}));
  // Each seek is one second before the input's first part: 10 gives 9, and 5 gives 4.
  EXPECT_DOUBLE_EQ(l.inputs[0].seek, 9);
  EXPECT_DOUBLE_EQ(l.inputs[2].seek, 4);
  std::string g = render_filter_graph(l);
  EXPECT_EQ(g.find("[0:v:0]scale="), 0u) << g;
  // A filter pad can be read only once, so an input used by two parts is split after shaping, with
  // one branch for each.
  EXPECT_NE(g.find(",format=yuv420p,split=2[i0v0][i0v1];[0:a:0]aresample="), std::string::npos) << g;
  EXPECT_NE(g.find(",asplit=2[i0a0][i0a1];"), std::string::npos) << g;
  // The second part of input 0 is trimmed from that input's seek point.
  EXPECT_NE(g.find("[i0v1]trim=start=20.999500:end=30.999500,"), std::string::npos) << g;
  EXPECT_NE(g.find("[i0a1]atrim=start=20.999500:end=30.999500,"), std::string::npos) << g;
  // Input 3 is sought to 99, so 100 to 110 becomes 1 to 11, less the half millisecond.
  EXPECT_NE(g.find("[i3v0]trim=start=0.999500:end=10.999500,"), std::string::npos) << g;

  // Past the input budget every later part of a file in order shares an input, each input
  // feeding a limited number of parts.
  std::vector<RenderPart> spread;
  // The parts are 19 seconds apart and in file order, so sharing here depends on how many there
  // are.
  for (int i = 0; i < 2000; ++i) spread.push_back(file_part("/m/a.mp4", i * 20.0, i * 20.0 + 1));
  RenderLayout many = lay_out_render(spread, probes.fn());
  // This and the loop below hold only while `max_shared_parts` divides 2000 evenly; otherwise the
  // last input would be fed fewer parts.
  ASSERT_EQ(many.inputs.size(), 2000 / max_shared_parts);
  for (const RenderInput& in : many.inputs) EXPECT_EQ(in.parts.size(), max_shared_parts);
  EXPECT_DOUBLE_EQ(many.inputs[1].seek, max_shared_parts * 20.0 - 1);
}

TEST(RenderGraph, ChaptersAreClampedAndEscaped) {
  struct Case {
    std::vector<RenderChapter> chapters;
    double total;
    std::string text;
  };
  const std::string head = ";FFMETADATA1\n";
  // In the first case, a title ending in a backslash gets a space after it, so that the backslash
  // can't act on the newline. In the second, 1.0005 s rounds to 1001 ms, and the newline, the DEL
  // and the two-byte control U+0085 each become one space; its literal is split because a hex
  // escape would otherwise swallow the letter after it. In the third, the chapter at -1 is clamped
  // to 0, where the next one starts, so it has no length and is dropped.
  const Case cases[] = {
      {{{0, "Intro"}, {3, "Mid=part;#\\"}},
       7.5,
       head + "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=3000\ntitle=Intro\n"
              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=3000\nEND=7500\ntitle=Mid\\=part\\;\\#\\\\ \n"},
      // One past the end is clamped to it and left out; the one before it ends at the end.
      {{{1.0005,
         "a\nb\x7f"
         "c\xc2\x85"
         "d"},
        {9, "late"}},
       2,
       head + "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1001\nEND=2000\ntitle=a b c d\n"},
      {{{-1, "before"}, {0, "zero"}}, 1, head + "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=zero\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(chapters_text(c.chapters, c.total), c.text);
  // Text beyond ASCII passes unchanged. The ellipsis holds the byte 0x80, which would look like a
  // control character if bytes were judged one at a time instead of as UTF-8.
  EXPECT_EQ(escape_chapter_title("caf\xc3\xa9 \xe2\x80\xa6"), "caf\xc3\xa9 \xe2\x80\xa6");
}

// Gives the argument that follows the nth `flag`, counted from 0. `nth` goes down only on a match,
// because the comparison before it short-circuits. The result is empty when there is no such flag
// or nothing follows it, which the tests use to show that an option is absent.
std::string after(const std::vector<std::string>& args, std::string_view flag, size_t nth = 0) {
  for (size_t i = 0; i + 1 < args.size(); ++i)
    if (args[i] == flag && nth-- == 0) return args[i + 1];
  return "";
}

TEST(RenderGraph, CommandLine) {
  Probes probes;
  RenderLayout l = four_parts(probes);
  const ClipEncoding h264{ClipCodec::H264, ClipQuality::Standard};
  std::vector<std::string> with = render_args(l, h264, fs::path("/c/.7-1.mp4.chapters"), "/c/.7-1.mp4.graph",
                                              GraphOption::Script, "/c/.7-1.mp4.part");
  // Three media inputs: the chapters are input 3, and both "-1" values name it.
  EXPECT_EQ(after(with, "-map_metadata"), "3");
  EXPECT_EQ(after(with, "-map_chapters"), "3");
  EXPECT_EQ(after(with, "-i", 3), "/c/.7-1.mp4.chapters");
  // The first `-f` is the one for the chapters input, as the media inputs before it have none.
  EXPECT_EQ(after(with, "-f"), "ffmetadata");
  for (int k = 0; k < 3; ++k) EXPECT_EQ(after(with, "-i", k), l.inputs[k].file.native());
  // The third `-ss` belongs to b.m4a, whose part starts at 2. Finding it at that place means a
  // seek of 0 is written out for the first two inputs as well.
  EXPECT_EQ(after(with, "-ss", 2), "1.000000");
  EXPECT_EQ(after(with, "-filter_complex_script"), "/c/.7-1.mp4.graph");
  EXPECT_EQ(std::find(with.begin(), with.end(), "-filter_complex"), with.end());
  EXPECT_EQ(after(with, "-map", 0), "[v]");
  EXPECT_EQ(after(with, "-map", 1), "[a]");
  // The output path has to come last, after the options that apply to it.
  EXPECT_EQ(std::vector<std::string>(with.end() - 4, with.end()),
            (std::vector<std::string>{"-progress", "pipe:1", "-y", "/c/.7-1.mp4.part"}));

  // Without a chapters file (a wav output) the inputs' metadata stays dropped.
  const ClipEncoding prores{ClipCodec::Prores, ClipQuality::Standard};
  std::vector<std::string> without = render_args(l, prores, std::nullopt, "/c/g", GraphOption::Slash, "/c/p");
  EXPECT_EQ(after(without, "-/filter_complex"), "/c/g");
  EXPECT_EQ(std::find(without.begin(), without.end(), "-filter_complex_script"), without.end());
  EXPECT_EQ(after(without, "-map_metadata"), "-1");
  EXPECT_EQ(after(without, "-map_chapters"), "-1");
  // No fourth `-i`: only the three media files are left as inputs.
  EXPECT_EQ(after(without, "-i", 3), "");
  EXPECT_EQ(render_file_ext(ClipCodec::Prores, false), "wav");
  EXPECT_EQ(render_file_ext(ClipCodec::H265, true), "mp4");
}

TEST(RenderGraph, LongEditsAreCutIntoEvenRuns) {
  struct Case {
    size_t count, most;
    std::vector<RenderRun> runs;
  };
  // The number of runs is the count divided by the limit, rounded up, and the earliest runs take
  // the remainder: 7 by 3 makes three runs of 3, 2 and 2, not 3, 3 and 1. A limit of 0 works as 1,
  // and no parts give no runs.
  const Case cases[] = {
      {0, 100, {}},
      {100, 100, {{0, 100}}},
      {101, 100, {{0, 51}, {51, 101}}},
      {7, 3, {{0, 3}, {3, 5}, {5, 7}}},
      {3, 0, {{0, 1}, {1, 2}, {2, 3}}},
  };
  for (const Case& c : cases) EXPECT_EQ(render_runs(c.count, c.most), c.runs) << c.count << " by " << c.most;
  std::vector<RenderRun> many = render_runs(2000, max_graph_parts);
  // Twenty runs of 100 come out only for a `max_graph_parts` from 100 to 105, so changing it
  // beyond that means changing these numbers.
  ASSERT_EQ(many.size(), 20u);
  for (const RenderRun& r : many) EXPECT_EQ(r.end - r.first, 100u);
  EXPECT_EQ(many.back().end, 2000u);
}

// A run keeps the whole edit's shape and what its files were found to hold, with inputs of
// its own counted from 0.
TEST(RenderGraph, ARunKeepsTheWholeShape) {
  Probes probes;
  RenderLayout whole = four_parts(probes);
  // The silent part alone. Laid out by itself it would have no picture, and its run couldn't be
  // joined to the others, so the shape has to come from the whole edit.
  RenderLayout holes = run_layout(whole, {2, 3});
  EXPECT_TRUE(holes.inputs.empty());
  EXPECT_TRUE(holes.shape.picture);
  EXPECT_EQ(holes.shape.width, 320u);
  EXPECT_DOUBLE_EQ(holes.total, 1.5);
  EXPECT_EQ(render_filter_graph(holes),
            "color=c=black:s=320x240:r=30:d=1.500000,format=yuv420p[v0];"
            "anullsrc=r=48000:cl=stereo,atrim=duration=1.500000,aformat=sample_fmts=fltp:channel_layouts=stereo[a0];"
            "[v0][a0]concat=n=1:v=1:a=1[v][a]");
  RenderLayout tail = run_layout(whole, {1, 4});
  ASSERT_EQ(tail.inputs.size(), 2u);
  // Parts and inputs are both renumbered: b.m4a was input 2 for part 3 and is now input 1 for part
  // 2. The silent part holds `no_input`, so that value must be checked before it is used as an
  // index.
  EXPECT_EQ(tail.part_input, (std::vector<size_t>{0, no_input, 1}));
  EXPECT_EQ(tail.inputs[0].file, "/m/c.mp4");
  EXPECT_TRUE(tail.inputs[0].picture && tail.inputs[0].sound);
  EXPECT_EQ(tail.inputs[1].file, "/m/b.m4a");
  EXPECT_FALSE(tail.inputs[1].picture);
  EXPECT_TRUE(tail.inputs[1].sound);
  EXPECT_DOUBLE_EQ(tail.inputs[1].seek, 1);
  EXPECT_DOUBLE_EQ(tail.total, 5.5);
  std::string g = render_filter_graph(tail);
  // The first file of this run is 640x480, yet it is scaled to the 320x240 of a file that isn't in
  // the run.
  EXPECT_EQ(g.find("[0:v:0]scale=320:240:"), 0u) << g;
  EXPECT_NE(g.find("color=c=black:s=320x240:r=30:d=2.000000,format=yuv420p[v2];[i1a0]atrim=start=0.999500:"),
            std::string::npos)
      << g;
  EXPECT_EQ(probes.asked.size(), 3u);  // nothing is probed again
  for (const auto& [file, times] : probes.asked) EXPECT_EQ(times, 1) << file;
}

TEST(RenderGraph, RunAndJoinCommandLines) {
  Probes probes;
  RenderLayout whole = four_parts(probes);
  RenderLayout run = run_layout(whole, {0, 2});
  const ClipEncoding h264{ClipCodec::H264, ClipQuality::Standard};
  const ClipEncoding h265{ClipCodec::H265, ClipQuality::High};
  std::vector<std::string> r = run_args(run, h264, "/c/g", GraphOption::Script, "/c/p");
  EXPECT_EQ(after(r, "-i", 1), "/m/c.mp4");
  EXPECT_EQ(after(r, "-filter_complex_script"), "/c/g");
  EXPECT_EQ(after(r, "-c:v"), "libx264");
  EXPECT_EQ(after(r, "-force_key_frames"), "expr:gte(t,n_forced*1)");
  // A run's sound stays uncompressed, so it is encoded to the final codec only once, by the join.
  EXPECT_EQ(after(r, "-c:a"), "pcm_f32le");
  EXPECT_EQ(after(r, "-movie_timescale"), "1000000");
  EXPECT_EQ(after(r, "-f"), "mov");
  // Runs carry no chapters or metadata; these are added by the join, which sees the whole edit.
  EXPECT_EQ(after(r, "-map_metadata"), "-1");
  EXPECT_EQ(std::find(r.begin(), r.end(), "+faststart"), r.end());
  EXPECT_EQ(std::vector<std::string>(r.end() - 4, r.end()),
            (std::vector<std::string>{"-progress", "pipe:1", "-y", "/c/p"}));

  std::vector<std::string> j =
      join_args(whole.shape, h265, "/c/.7-1.mp4.ab.list", fs::path("/c/.7-1.mp4.ab.chapters"), "/c/.7-1.mp4.ab.part");
  EXPECT_EQ(after(j, "-f"), "concat");
  // With its default setting the concat demuxer refuses names that begin with a dot, as the run
  // files' do.
  EXPECT_EQ(after(j, "-safe"), "0");
  EXPECT_EQ(after(j, "-i", 0), "/c/.7-1.mp4.ab.list");
  EXPECT_EQ(after(j, "-i", 1), "/c/.7-1.mp4.ab.chapters");
  EXPECT_EQ(after(j, "-format_whitelist").substr(0, 11), "concat,mov,");
  EXPECT_EQ(after(j, "-map", 0), "0:v");
  EXPECT_EQ(after(j, "-map", 1), "0:a");
  // The list is input 0 of the join, so the chapters file is input 1, however many media files the
  // edit has.
  EXPECT_EQ(after(j, "-map_metadata"), "1");
  EXPECT_EQ(after(j, "-map_chapters"), "1");
  // The picture was encoded in the runs and is only copied here, which is why no quality option
  // may appear. The tag still has to be given, as it belongs to the container.
  EXPECT_EQ(after(j, "-c:v"), "copy");
  EXPECT_EQ(after(j, "-tag:v"), "hvc1");
  EXPECT_EQ(std::find(j.begin(), j.end(), "-crf"), j.end());
  EXPECT_EQ(after(j, "-c:a"), "aac");
  EXPECT_EQ(after(j, "-movflags"), "+faststart");
  EXPECT_EQ(after(j, "-af").substr(0, 10), "aresample=");
  EXPECT_EQ(j.back(), "/c/.7-1.mp4.ab.part");

  // Sound alone, without chapters, into a wav.
  const ClipEncoding prores{ClipCodec::Prores, ClipQuality::Standard};
  // A default shape has no picture, so the sound is the only stream mapped.
  std::vector<std::string> sound = join_args(RenderShape{}, prores, "/c/l", std::nullopt, "/c/p");
  EXPECT_EQ(after(sound, "-map", 0), "0:a");
  EXPECT_EQ(after(sound, "-map", 1), "");
  EXPECT_EQ(after(sound, "-c:v"), "");
  EXPECT_EQ(after(sound, "-map_metadata"), "-1");
  EXPECT_EQ(after(sound, "-c:a"), "pcm_s16le");
  // The first `-f` names the format of the list being read, the second that of the output.
  EXPECT_EQ(after(sound, "-f", 1), "wav");

  // Only file names are written, which ffmpeg resolves against the list's own folder, so the list
  // has to lie beside the runs. A quote in a name closes the quoted text, is escaped by itself and
  // opens it again.
  EXPECT_EQ(run_list_text({"/c/.7-1.mp4.a1.run", "/c/it's.run"}),
            "ffconcat version 1.0\nfile '.7-1.mp4.a1.run'\nfile 'it'\\''s.run'\n");
}

TEST(RenderGraph, GraphOptionRefusals) {
  const std::string old_refusal =
      "Unrecognized option '/filter_complex'.\nError splitting the argument list: Option not found\n";
  const std::string new_refusal =
      "Unrecognized option 'filter_complex_script'.\nError splitting the argument list: Option not found\n";
  // ffmpeg builds differ in which spelling they accept for reading a graph from a file. The answer
  // is the other spelling, given only when the error names the very option that was tried.
  EXPECT_EQ(other_graph_option(old_refusal, GraphOption::Slash), GraphOption::Script);
  EXPECT_EQ(other_graph_option(new_refusal, GraphOption::Script), GraphOption::Slash);
  // Any other failure, or a refusal of an option not tried, is no reason to try again.
  EXPECT_EQ(other_graph_option(new_refusal, GraphOption::Slash), std::nullopt);
  EXPECT_EQ(other_graph_option(old_refusal, GraphOption::Script), std::nullopt);
  // The slash is part of the name: a refusal of plain `filter_complex` doesn't count as one of
  // `/filter_complex`.
  EXPECT_EQ(other_graph_option("Unrecognized option 'filter_complex'.\n", GraphOption::Slash), std::nullopt);
  EXPECT_EQ(other_graph_option("/c/a.mp4: Invalid data found when processing input\n", GraphOption::Slash),
            std::nullopt);
}

}  // namespace
