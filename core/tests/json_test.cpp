#include <gtest/gtest.h>

#include "core/json.h"

using namespace larkspool;

TEST(JsonWriter, WritesNumbersLikeTheProgramReadsThem) {
  struct Case { Json v; const char* text; } cases[] = {
      {Json(12.0), "12.0"},      {Json(0.1), "0.1"},   {Json(-3), "-3"},
      {Json(1e300), "1e300"}, {Json(1.7976931348623157e308), "1.7976931348623157e308"}, {Json(1e-7), "1e-7"}, {Json(2.5e-300), "2.5e-300"}, {Json(1e-5), "0.00001"},
      {Json(1e15), "1000000000000000.0"}, {Json(1e16), "1e16"}, {Json(-0.0), "-0.0"}, {Json(123.25), "123.25"},   {Json(std::nan("")), "null"},
      {Json(1.0 / 3), "0.3333333333333333"},
  };
  for (auto& c : cases) EXPECT_EQ(write_json(c.v), c.text);
}

TEST(JsonWriter, SignsExponentsWhenAsked) {
  Json v = {{"big", 1e16}, {"small", 2e-6}, {"plain", 12.0}, {"whole", 3}};
  EXPECT_EQ(write_json(v), R"({"big":1e16,"small":2e-6,"plain":12.0,"whole":3})");
  EXPECT_EQ(write_json(v, JsonExponent::with_sign), R"({"big":1e+16,"small":2e-6,"plain":12.0,"whole":3})");
}

TEST(JsonWriter, KeepsMemberOrderAndIndentsByTwo) {
  Json v = Json::object();
  v["z"] = 1;
  v["a"] = Json::array({true, nullptr});
  EXPECT_EQ(write_json(v), R"({"z":1,"a":[true,null]})");
  EXPECT_EQ(write_json_pretty(v), "{\n  \"z\": 1,\n  \"a\": [\n    true,\n    null\n  ]\n}");
}

TEST(JsonReader, ReportsTheReadersTexts) {
  struct Case { const char* text; const char* message; } cases[] = {
      {R"({"a":1,"a":2})", "duplicate field `a` at line 1 column 10"},
      {"[1] x", "trailing characters at line 1 column 5"},
      {"{\"a\":\n tru}", "expected ident at line 2 column 5"},
      {"", "EOF while parsing a value at line 1 column 0"},
      {"[1,]", "trailing comma at line 1 column 4"},
  };
  for (auto& c : cases) {
    try {
      parse_json(c.text);
      ADD_FAILURE() << c.text;
    } catch (const JsonError& e) {
      EXPECT_EQ(e.message(), c.message) << c.text;
    }
  }
}

TEST(JsonReader, TypedFieldsNameWhatWasMetAndWhere) {
  auto doc = parse_json("{\n\"on\": \"yes\"}");
  JsonReader r(&doc);
  StructReader s(r, doc.root, "struct Thing", {"on", "size"});
  try {
    r.boolean(s.require("on"));
    FAIL();
  } catch (const JsonError& e) {
    EXPECT_EQ(e.message(), "invalid type: string \"yes\", expected a boolean at line 2 column 11");
  }
  try {
    s.require("size");
    FAIL();
  } catch (const JsonError& e) {
    EXPECT_EQ(e.message(), "missing field `size` at line 2 column 12");
  }
}

TEST(JsonReader, ReadsPositionalRecords) {
  auto doc = parse_json("[true, 3]");
  JsonReader r(&doc);
  StructReader s(r, doc.root, "struct Thing", {"on", "size"});
  EXPECT_TRUE(r.boolean(s.require("on")));
  EXPECT_EQ(r.i64(s.require("size")), 3);
}
