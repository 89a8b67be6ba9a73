/*
 * Checks the limits that read_json puts on size and nesting, and that accepted text comes back
 * complete. One table of texts, many of them made by nested, is run for both value types through
 * the template expect_limits, so the two cannot drift apart. A refusal is told by its kind, and
 * for unreadable text also by its detail.
 */
#include <gtest/gtest.h>

#include "core/json_reader.h"

using namespace pellix;

namespace {

// With 2 levels of square brackets around 1 this gives [[1]].
std::string nested(int levels, const std::string& open, const std::string& inner, const std::string& close) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += open;
  text += inner;
  for (int i = 0; i < levels; ++i) text += close;
  return text;
}

// Both flavours of value go through the same limits.
template <typename JsonValue> void expect_limits() {
  struct Case {
    const char* what;
    std::string text;
    std::optional<JsonRefusal> refusal;  // nothing: read
  };
  // The quotes count towards the size, so kMaxJsonBytes - 2 letters fill the limit exactly. Text
  // that breaks both limits is TooLong, which means the 200000 brackets expected to be TooDeep
  // must fit within kMaxJsonBytes.
  const Case cases[] = {
      {"arrays at the limit", nested(kMaxJsonDepth, "[", "1", "]"), std::nullopt},
      {"objects at the limit", nested(kMaxJsonDepth, R"({"a":)", "1", "}"), std::nullopt},
      {"mixed at the limit", nested(kMaxJsonDepth / 2, R"({"a":[)", "", "]}"), std::nullopt},
      {"empty arrays one beyond", nested(kMaxJsonDepth + 1, "[", "", "]"), JsonRefusal::TooDeep},
      {"objects one beyond", nested(kMaxJsonDepth + 1, R"({"a":)", "{}", "}"), JsonRefusal::TooDeep},
      {"deep and unclosed", std::string(200000, '['), JsonRefusal::TooDeep},
      {"longest string", "\"" + std::string(kMaxJsonBytes - 2, 'x') + "\"", std::nullopt},
      {"one byte longer", "\"" + std::string(kMaxJsonBytes - 1, 'x') + "\"", JsonRefusal::TooLong},
      {"too long though it is too deep", std::string(kMaxJsonBytes + 1, '['), JsonRefusal::TooLong},
      {"truncated", R"({"a":[1,2)", JsonRefusal::Unreadable},
      {"invalid UTF-8", "\"\xff\xfe\"", JsonRefusal::Unreadable},
      {"empty", "", JsonRefusal::Unreadable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto got = read_json<JsonValue>(c.text);
    if (!c.refusal) {
      EXPECT_TRUE(got) << (got ? "" : got.error().detail);
      continue;
    }
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().refusal, *c.refusal);
    if (*c.refusal == JsonRefusal::Unreadable) {
      EXPECT_FALSE(got.error().detail.empty());
      // The JSON library starts its exception texts with this tag, which must not show through in
      // the detail.
      EXPECT_EQ(got.error().detail.find("json.exception"), std::string::npos) << got.error().detail;
    }
  }
}

TEST(JsonReader, OrderedValuesAreBoundedInSizeAndNesting) { expect_limits<Json>(); }
TEST(JsonReader, SortedValuesAreBoundedInSizeAndNesting) { expect_limits<nlohmann::json>(); }

// The ordered type keeps z before a, as written; the library's default type sorts its keys.
TEST(JsonReader, ValuesComeWhole) {
  auto ordered = read_json<Json>(R"({"z":1,"a":[true,null,"x"]})");
  ASSERT_TRUE(ordered);
  EXPECT_EQ(ordered->dump(), R"({"z":1,"a":[true,null,"x"]})");
  auto sorted = read_json<nlohmann::json>(R"({"z":1,"a":[true,null,"x"]})");
  ASSERT_TRUE(sorted);
  EXPECT_EQ(sorted->dump(), R"({"a":[true,null,"x"],"z":1})");
}

} // namespace
