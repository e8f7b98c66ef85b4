#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "core/files.h"
#include "core/sites/playable.h"
#include "tests/support/temp_dir.h"

using namespace larkspool;
using larkspool::testing::TempDir;

namespace {

Playable load_text(const TempDir& dir, const std::string& text) {
  write_file_atomic(dir / "playable.json", text);
  return load_playable(dir / "playable.json");
}

}  // namespace

TEST(LoadPlayable, ReadsTheFileOrFallsBackToTheDefault) {
  TempDir dir;
  EXPECT_EQ(load_playable(dir / "playable.json"), default_playable());
  const Playable vp9_opus{{{VideoCodec::vp9, AudioCodec::opus}}, {AudioCodec::opus}};
  struct Case {
    std::string text;
    Playable expected;
  } cases[] = {
      {"", default_playable()},
      {"{}", default_playable()},
      {R"({"video":[],"audio":[],"video":[]})", default_playable()},
      {R"({"video":[["H264","aac"]],"audio":[]})", default_playable()},
      {R"({"video":[["h264"]],"audio":[]})", default_playable()},
      {R"({"video":[["h264","aac"]],"audio":[]} x)", default_playable()},
      {R"({"video":[[{"h264":1},"aac"]],"audio":[]})", default_playable()},
      {R"([[["vp9","opus"]],["opus"]])", vp9_opus},
      {R"({"audio":["opus"],"extra":1,"video":[[{"vp9":null},"opus"]]})", vp9_opus},
      {" { \"video\" : [ ] , \"audio\" : [ \"flac\" , \"flac\" ] } ",
       Playable{{}, {AudioCodec::flac, AudioCodec::flac}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(load_text(dir, c.text), c.expected);
  }
}

TEST(LoadPlayable, ReadsBackWhatIsSavedInTheCanonicalForm) {
  TempDir dir;
  EXPECT_EQ(playable_json(default_playable()), R"({"video":[["h264","aac"]],"audio":["aac","mp3"]})");
  Playable p{{{VideoCodec::av1, AudioCodec::opus}, {VideoCodec::hevc, AudioCodec::flac}}, {AudioCodec::vorbis}};
  save_playable(dir / "playable.json", p);
  EXPECT_EQ(load_playable(dir / "playable.json"), p);
}

TEST(IsPlayable, NeedsAListedPairOrListedAudio) {
  const Playable d = default_playable();
  auto streams = [](std::optional<std::string> v, std::optional<std::string> a) { return Streams{v, a}; };
  EXPECT_FALSE(is_playable(d, streams("h264", std::nullopt)));
  EXPECT_TRUE(is_playable(d, streams(std::nullopt, "mp3")));
  EXPECT_FALSE(is_playable(d, streams(std::nullopt, "opus")));
  EXPECT_TRUE(is_playable(d, streams("h264", "aac")));
  EXPECT_FALSE(is_playable(d, streams("h264", "opus")));
  EXPECT_FALSE(is_playable(d, streams("mpeg4", "aac")));
  EXPECT_FALSE(is_playable(d, streams("h264", "AAC")));
}

TEST(FormatSelector, TheDefaultPlayableAt1080) {
  const std::string f(protocol_filter);
  const std::string expected =
      "bv*[height<=1080][vcodec~='^(avc1|avc3|h264)']" + f + "+ba[acodec~='^(mp4a|aac)']" + f +
      "/b[height<=1080][vcodec~='^(avc1|avc3|h264)'][acodec~='^(mp4a|aac)']" + f +
      "/b[height<=1080][ext=mp4][vcodec!~=?'^(av01|av1)'][vcodec!~=?'^(vp09|vp9)'][vcodec!~=?'^(hvc1|hev1|hevc|h265)']["
      "vcodec!~=?'^(vp8|theora)']" +
      f +
      "/bv*[height<=1080][ext=mp4][vcodec!~=?'^(av01|av1)'][vcodec!~=?'^(vp09|vp9)'][vcodec!~=?'^(hvc1|hev1|hevc|h265)'"
      "][vcodec!~=?'^(vp8|theora)']" +
      f + "+ba" + f +
      "/b[height<=1080][ext!=ogv][vcodec!~=?'^(av01|av1)'][vcodec!~=?'^(vp09|vp9)'][vcodec!~=?'^(hvc1|hev1|hevc|h265)']"
      "[vcodec!~=?'^(vp8|theora)']" +
      f +
      "/bv*[height<=1080][ext!=ogv][vcodec!~=?'^(av01|av1)'][vcodec!~=?'^(vp09|vp9)'][vcodec!~=?'^(hvc1|hev1|hevc|h265)"
      "'][vcodec!~=?'^(vp8|theora)']" +
      f + "+ba" + f + "/wv*[height>1080][vcodec~='^(avc1|avc3|h264)']" + f + "+ba[acodec~='^(mp4a|aac)']" + f +
      "/w[height>1080][vcodec~='^(avc1|avc3|h264)'][acodec~='^(mp4a|aac)']" + f +
      "/ba[vcodec=none][acodec~='^(mp4a|aac)']" + f + "/ba[vcodec=none][acodec~='^mp3']" + f + "/ba" + f + "/b" + f;
  std::string got = ytdlp_format_selector(default_playable(), 1080);
  EXPECT_EQ(got, expected);
  EXPECT_EQ(got.size(), 1847u);
}

TEST(FormatSelector, ExclusionsFollowTheListedVideoCodecs) {
  const std::string f(protocol_filter);
  Playable all{{{VideoCodec::av1, AudioCodec::opus},
                {VideoCodec::vp9, AudioCodec::opus},
                {VideoCodec::hevc, AudioCodec::aac},
                {VideoCodec::h264, AudioCodec::aac}},
               {}};
  EXPECT_NE(ytdlp_format_selector(all, 720).find("/b[height<=720][ext=mp4][vcodec!~=?'^(vp8|theora)']" + f + "/"),
            std::string::npos);
  std::string none = ytdlp_format_selector(Playable{}, 480);
  EXPECT_TRUE(none.starts_with(
      "b[height<=480][ext=mp4][vcodec!~=?'^(av01|av1)'][vcodec!~=?'^(vp09|vp9)'][vcodec!~=?'^(hvc1|hev1|hevc|h265)']"
      "[vcodec!~=?'^(avc1|avc3|h264)'][vcodec!~=?'^(vp8|theora)']" +
      f + "/"))
      << none;
  EXPECT_TRUE(none.ends_with("/ba" + f + "/b" + f));
}

TEST(FormatSelector, FootageTakesTheBestWithinTheHeight) {
  const std::string f(protocol_filter);
  EXPECT_EQ(footage_format_selector(720), "bv*[height<=720]" + f + "+ba" + f + "/b[height<=720]" + f +
                                              "/wv*[height>720]" + f + "+ba" + f + "/w[height>720]" + f + "/ba" + f +
                                              "/b" + f);
}

TEST(FormatSelector, TheProtocolFilterGoesOnEveryPart) {
  const std::string f(protocol_filter);
  EXPECT_EQ(with_protocol_filter("b"), "b" + f);
  EXPECT_EQ(with_protocol_filter(""), f);
  EXPECT_EQ(with_protocol_filter("bv+ba"), "bv" + f + "+ba" + f);
  EXPECT_EQ(audio_only_format(),
            "ba[protocol~='^(https?|m3u8(_native)?|http_dash_segments)$']/"
            "w[protocol~='^(https?|m3u8(_native)?|http_dash_segments)$']");
}
