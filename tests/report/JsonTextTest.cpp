// Every JSON output carries a text's bytes that are not UTF-8 as \xHH, in
// strings and member names at any depth, and stays JSON a strict parser
// takes; a value of UTF-8 texts is written as nlohmann writes it.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "report/JsonText.h"
#include "support/CaseName.h"

namespace pixadj {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

struct JsonCase {
    const char* name;
    json value;
    const char* text; // JsonText::dump(value)
};

const JsonCase CASES[] = {
    {"UTF-8 texts as they are", {{"model", "T740 \xe9\xbb\x92"}, {"n", -1}}, R"({"model":"T740 黒","n":-1})"},
    {"a Latin-1 path", {{"report", "/srv/rap\xe9/r.json"}}, R"({"report":"/srv/rap\\xE9/r.json"})"},
    {"a stray byte deep in arrays", {{"a", {{{"b", {"ok", "\xff"}}}}}}, R"({"a":[{"b":["ok","\\xFF"]}]})"},
    {"a member name", {{"k\xe9y", "v\xe9"}}, R"({"k\\xE9y":"v\\xE9"})"},
    {"a control character, which JSON escapes itself", {{"serial", "\x1b[2J"}}, R"({"serial":"\u001b[2J"})"},
    {"a lone string", "\xc0\xaf", R"("\\xC0\\xAF")"},
};

class JsonTextCase : public ::testing::TestWithParam<JsonCase> {};

TEST_P(JsonTextCase, CarriesStrayBytesAsEscapes)
{
    const JsonCase& c = GetParam();
    const std::string text = JsonText::dump(c.value);
    EXPECT_EQ(text, c.text);
    // A strict parser takes it.
    EXPECT_TRUE(json::accept(text));
}

INSTANTIATE_TEST_SUITE_P(Values, JsonTextCase, ::testing::ValuesIn(CASES), test::CaseName());

TEST(JsonTextTest, KeepsTheOrderOfAnOrderedValueAndItsIndents)
{
    const ordered_json value = {{"zeta", "z\xe9"}, {"alpha", {1, 2}}};
    EXPECT_EQ(JsonText::dump(value, 2), "{\n  \"zeta\": \"z\\\\xE9\",\n  \"alpha\": [\n    1,\n    2\n  ]\n}");
}

} // namespace
} // namespace pixadj
