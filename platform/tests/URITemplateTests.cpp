#include "platform/foundation/URITemplate.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace platform {
namespace {

// A JSON value of the suite as a template variable: numbers as their JSON
// text, lists and objects (in their own order) as lists and maps of texts.
std::string suiteText(const nlohmann::ordered_json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

URITemplateVariables suiteVariables(const nlohmann::ordered_json& json) {
  URITemplateVariables variables;
  for (const auto& [name, value] : json.items()) {
    if (value.is_array()) {
      std::vector<std::string> list;
      for (const auto& item : value) list.push_back(suiteText(item));
      variables.emplace(name, std::move(list));
    } else if (value.is_object()) {
      std::vector<std::pair<std::string, std::string>> map;
      for (const auto& [key, item] : value.items()) map.emplace_back(key, suiteText(item));
      variables.emplace(name, std::move(map));
    } else if (!value.is_null()) {
      variables.emplace(name, suiteText(value));
    }
  }
  return variables;
}

// Every case of the four files: a text result must match, a list result
// must match one of its texts, false must fail to build or to expand.
TEST(URITemplateTest, WholeCommunitySuite) {
  const std::filesystem::path folder = URITEMPLATE_SUITE_DIR;
  int cases = 0;
  for (const char* file : {"rfc6570-examples.json", "rfc6570-examples-by-section.json", "extended-tests.json", "negative-tests.json"}) {
    std::ifstream in(folder / file);
    ASSERT_TRUE(in) << file;
    const auto suite = nlohmann::ordered_json::parse(in);
    for (const auto& [group, content] : suite.items()) {
      const auto variables = suiteVariables(content.at("variables"));
      for (const auto& testcase : content.at("testcases")) {
        ++cases;
        const auto text = testcase.at(0).get<std::string>();
        const auto& expected = testcase.at(1);
        SCOPED_TRACE(std::string(file) + " / " + group + " / " + text);
        const auto parsed = URITemplate::parse(text);
        if (expected.is_boolean()) {
          ASSERT_FALSE(expected.get<bool>());
          EXPECT_FALSE(parsed && parsed->expand(variables)) << "accepted a faulty template";
          continue;
        }
        ASSERT_TRUE(parsed) << parsed.error().message;
        const auto expanded = parsed->expand(variables);
        ASSERT_TRUE(expanded) << expanded.error().message;
        if (expected.is_string()) {
          EXPECT_EQ(*expanded, expected.get<std::string>());
        } else {
          const auto options = expected.get<std::vector<std::string>>();
          EXPECT_NE(std::find(options.begin(), options.end(), *expanded), options.end()) << *expanded;
        }
      }
    }
  }
  EXPECT_EQ(cases, 234);
}

TEST(URITemplateTest, DottedNamesAndEncodingKeepValuesInTheirPlace) {
  const auto callback = URITemplate::parse("https://other.test/open{?thing.id,vxcode}");
  ASSERT_TRUE(callback);
  EXPECT_EQ(callback->variableNames(), (std::vector<std::string>{"thing.id", "vxcode"}));
  // Undefined variables drop out; a value cannot add a host, a path or a query.
  EXPECT_EQ(*callback->expand(std::map<std::string, std::string, std::less<>>{{"vxcode", "AB12"}}), "https://other.test/open?vxcode=AB12");
  EXPECT_EQ(*callback->expand(std::map<std::string, std::string, std::less<>>{{"thing.id", "x&y=1#z"}, {"vxcode", "//evil.test/"}}),
            "https://other.test/open?thing.id=x%26y%3D1%23z&vxcode=%2F%2Fevil.test%2F");

  const auto simple = URITemplate::parse("{vxcode}://x");
  ASSERT_TRUE(simple);
  EXPECT_EQ(*simple->expand(std::map<std::string, std::string, std::less<>>{{"vxcode", "javascript:alert(1)//"}}),
            "javascript%3Aalert%281%29%2F%2F://x");

  for (const char* bad : {"{thing..id}", "{.thing.}", "{thing.id", "a}b", "{}", "{var:0}", "{var:10000}", "a b"}) {
    const auto parsed = URITemplate::parse(bad);
    ASSERT_FALSE(parsed) << bad;
    EXPECT_EQ(parsed.error().kind, URITemplateError::Kind::malformed) << bad;
  }
}

}  // namespace
}  // namespace platform
