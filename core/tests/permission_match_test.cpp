/*
 * Checks glob_match by a table of patterns and texts, and the exact wording of the two messages
 * for refused and unknown commands.
 */
#include <gtest/gtest.h>

#include "core/permission_match.h"

using namespace larkspool;

TEST(Glob, MatchesStarsAndLiterals) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  };
  // A pattern has to cover the whole text: main does not match main2, and a*b*c fails on axxbyy
  // because no c is left for its end. The slash before the star keeps port 40000 out, and the star
  // may stand for nothing, as in the first row.
  for (auto c : std::initializer_list<Case>{{"http://localhost:4000/*", "http://localhost:4000/", true},
                                            {"http://localhost:4000/*", "http://localhost:4000/library?x=1", true},
                                            {"http://localhost:4000/*", "http://localhost:40000/", false},
                                            {"http://localhost:4000/*", "http://127.0.0.1:4000/", false},
                                            {"https://*", "https://example.com/a", true},
                                            {"https://*", "http://example.com/a", false},
                                            {"https://*", "mailto:a@b.c", false},
                                            {"main", "main", true},
                                            {"main", "main2", false},
                                            {"*", "", true},
                                            {"a*b*c", "axxbyyc", true},
                                            {"a*b*c", "axxbyy", false}}) {
    EXPECT_EQ(glob_match(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
  }
}

TEST(AclTexts, RefusedAndUnknownCommands) {
  // The name goes in unchanged, with its prefix and bar.
  EXPECT_EQ(not_allowed_text("plugin:window|close"), "Command plugin:window|close not allowed by ACL");
  EXPECT_EQ(not_found_text("Undo"), "Command Undo not found");
}
