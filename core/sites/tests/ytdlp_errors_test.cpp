#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "core/error.h"
#include "core/sites/messages.h"
#include "core/sites/ytdlp_errors.h"

using namespace larkspool;
namespace t = larkspool::sites_texts;

TEST(ClassifyYtDlpError, GivesTheUsersSentence) {
  struct Case {
    const char* name;
    std::string text;
    std::string message;
  } cases[] = {
      {"a 403", "WARNING: slow\nERROR: [youtube] v1: Unable to download: HTTP Error 403: Forbidden\n",
       std::string(t::site_refused)},
      {"a 404 in any letter case", "ERROR: [generic] x: hTTp errOR 404 Not Found", std::string(t::video_unavailable)},
      {"a 410", "ERROR: HTTP Error 410: Gone", std::string(t::video_unavailable)},
      {"a 429", "ERROR: HTTP Error 429: Too Many Requests", std::string(t::site_limiting)},
      {"a 500", "ERROR: HTTP Error 500: Internal Server Error", std::string(t::site_having_problems)},
      {"a 503", "ERROR: HTTP Error 503", std::string(t::site_having_problems)},
      {"a plus and two digits", "ERROR: HTTP Error +99 odd", "Couldn't get this video: HTTP Error +99 odd"},
      {"a 451 goes on to the phrases", "ERROR: HTTP Error 451: video unavailable here",
       std::string(t::video_unavailable)},
      {"a 451 and no phrase", "ERROR: [site] id9: HTTP Error 451: Blocked",
       "Couldn't get this video: HTTP Error 451: Blocked"},
      {"too few bytes after the words", "ERROR: http error 40", "Couldn't get this video: http error 40"},
      {"tag, id, capitalised phrase", "ERROR: [youtube] abc123: Private video. Sign in if you've been granted access",
       std::string(t::video_private)},
      {"a sentence with a space before its colon stays whole",
       "ERROR: [twitch] Unable to download JSON metadata: The read operation timed out",
       std::string(t::could_not_connect)},
      {"a tag before a sentence whose own words hold a colon", "ERROR: [site] Could not parse the page: odd markup",
       "Couldn't get this video: Could not parse the page: odd markup"},
      {"two error lines, both kept", "ERROR: first thing\n[download] 5%\nERROR: second thing\n",
       "Couldn't get this video: first thing\nsecond thing"},
      {"the unknown site", "ERROR: Unsupported URL: https://example.com/x", std::string(t::unknown_site)},
      {"an old yt-dlp", "yt-dlp: error: no such option: --no-plugin-dirs", std::string(t::downloader_out_of_date)},
      {"members", "ERROR: [youtube] v: Join this channel to get access", std::string(t::members_only)},
      {"age", "ERROR: [youtube] v: Sign in to confirm your age", std::string(t::age_restricted)},
      {"bot", "ERROR: [youtube] v: Sign in to confirm you're not a bot", std::string(t::bot_check)},
      {"cookies", "ERROR: [x] v: Use --cookies for the authentication", std::string(t::sign_in_wanted)},
      {"format", "ERROR: [x] v: Requested format is not available", std::string(t::no_audio_format)},
      {"removed", "ERROR: [x] v: This video has been removed", std::string(t::video_unavailable)},
      {"network", "ERROR: [x] v: Temporary failure in name resolution", std::string(t::could_not_connect)},
      {"no ERROR line: the last three lines", "line one\nTraceback\n  File x\n\n  ValueError: bad\n",
       "Couldn't get this video: Traceback\n  File x\n  ValueError: bad"},
      {"nothing at all", "", "Couldn't get this video: "},
      {"credentials in a link are not shown", "ERROR: odd failure at https://al:secret@example.com/v",
       "Couldn't get this video: odd failure at https://example.com/v"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(classify_ytdlp_error(c.text), c.message);
  }
}

TEST(ClassifyYtDlpError, LogsTheTailWithTheHomeFolderAsTilde) {
  const char* home = std::getenv("HOME");
  ASSERT_TRUE(home && *home);
  std::string text = "ERROR: [youtube] v: Private video\nsaved to " + std::string(home) + "/x\n";
  ::testing::internal::CaptureStderr();
  std::string message = classify_ytdlp_error(text);
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(message, t::video_private);
  EXPECT_EQ(log, "yt-dlp: ERROR: [youtube] v: Private video\nsaved to ~/x\n");
}

TEST(IsSiteRefusal, FindsTheSentenceAnywhereInTheChain) {
  Error deep(std::string(t::site_refused));
  deep.context("download the audio").context("stretch 4");
  EXPECT_TRUE(is_site_refusal(deep));
  EXPECT_FALSE(is_site_refusal(Error(std::string(t::site_refused) + " ")));
  EXPECT_FALSE(is_site_refusal(Error(std::string(t::site_limiting))));
}
