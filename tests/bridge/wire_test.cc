// Messages in and out: table text (Windows-1252 bytes) reaches the page as Unicode and never breaks
// a reply; page values become the VARIANT kinds the member table converts from.
#include "bridge/wire.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace brisken::bridge {
namespace {

using automation::Variant;
using nlohmann::json;

TEST(WireTest, TextFromTheCoreReachesThePageAsUtf8) {
  struct Case {
    std::string bytes, utf8;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"M\xC3\x9CLLER", "M\xC3\x9CLLER"},  // already UTF-8: kept
      {"M\xDCLLER", "M\xC3\x9CLLER"},      // Windows-1252 0xDC
      {"\x80 5", "\xE2\x82\xAC 5"},        // the euro sign
      {"a\x81z", "a\xC2\x81z"},            // unassigned: the control of that number
      {"cut \xC3", "cut \xC3\x83"},        // a UTF-8 sequence cut short is 1252 text
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToUtf8(c.bytes), c.utf8) << c.bytes;
    const json reply = json::parse(ReplyResult(3, Variant::Text(c.bytes), {}));
    EXPECT_EQ(reply["result"], c.utf8);
  }
  const json status = json::parse(EventIOStatus(7, "ERROR",
                                                "Stra\xDF"
                                                "e"));
  EXPECT_EQ(status["args"][1],
            "Stra\xC3\x9F"
            "e");
}

// A call's reply is written out by hand; it must be the very text the JSON library makes.
TEST(WireTest, ResultRepliesAreTheJsonOfTheirValues) {
  struct Case {
    Variant result;
    std::vector<Variant> out;
    json expected_result, expected_out;
  };
  const Case cases[] = {
      {Variant(), {}, nullptr, nullptr},
      {Variant::Bool(false), {}, false, nullptr},
      {Variant::Int(-9007199254740991), {}, -9007199254740991, nullptr},
      {Variant::Double(0.1), {}, 0.1, nullptr},
      {Variant::Text("say \"hi\"\n\x01\xDC"), {}, "say \"hi\"\n\x01\xC3\x9C", nullptr},
      {Variant::Bool(true),
       {Variant::Int(3), Variant::Text("x"), Variant(), Variant::Double(1e300)},
       true,
       {3, "x", nullptr, 1e300}},
  };
  for (const Case& c : cases) {
    json expected = {{"id", 42}, {"ok", true}, {"result", c.expected_result}};
    if (!c.expected_out.is_null()) expected["out"] = c.expected_out;
    EXPECT_EQ(ReplyResult(42, c.result, c.out), expected.dump()) << c.result.ToText();
  }
}

TEST(WireTest, PageValuesBecomeVariants) {
  Request request;
  std::string error;
  ASSERT_EQ(
      ParseRequest(R"({"id":4,"op":"set","object":2,"member":"X","args":[null,true,-3,2.5,"t"]})",
                   &request, &error),
      ParseStatus::kOk)
      << error;
  EXPECT_EQ(request.id, 4);
  EXPECT_EQ(request.op, Op::kSet);
  EXPECT_EQ(request.args, (std::vector<Variant>{Variant(), Variant::Bool(true), Variant::Int(-3),
                                                Variant::Double(2.5), Variant::Text("t")}));
}

TEST(WireTest, WhatIsMalformedAndWhatIsOnlyRejected) {
  struct Case {
    const char* text;
    ParseStatus status;
    const char* error_has = "";
  };
  const Case cases[] = {
      {"", ParseStatus::kMalformed},
      {"{\"id\":1", ParseStatus::kMalformed},
      {"\"create\"", ParseStatus::kMalformed},
      {"{\"id\":\"1\",\"op\":\"create\"}", ParseStatus::kMalformed},
      {"{\"id\":1,\"op\":\"create\"}", ParseStatus::kOk},
      // Ids a page's number cannot hold exactly would come back as some other number.
      {"{\"id\":9007199254740991,\"op\":\"create\"}", ParseStatus::kOk},
      {"{\"id\":-9007199254740991,\"op\":\"create\"}", ParseStatus::kOk},
      {"{\"id\":9007199254740992,\"op\":\"create\"}", ParseStatus::kMalformed},
      {"{\"id\":18446744073709551615,\"op\":\"create\"}", ParseStatus::kMalformed},
      {"{\"id\":1,\"op\":\"jump\"}", ParseStatus::kRejected},
      {"{\"id\":1,\"op\":\"call\",\"member\":\"Init\"}", ParseStatus::kRejected},
      {"{\"id\":1,\"op\":\"call\",\"object\":1}", ParseStatus::kRejected},
      {"{\"id\":1,\"op\":\"call\",\"object\":1,\"member\":\"Init\",\"args\":{}}",
       ParseStatus::kRejected},
      {R"({"id":1,"op":"call","object":1,"member":"Init","args":null})", ParseStatus::kRejected,
       "\"args\" must be an array"},
      {R"([{"id":1,"op":"create"}])", ParseStatus::kMalformed},
      {R"({"id":1,"op":"create"} {})", ParseStatus::kMalformed},
      {R"({"id":1.0,"op":"create"})", ParseStatus::kMalformed},
      // Keys the agent does not read may hold anything, the request's own names included.
      {R"({"op":"create","meta":{"id":"x","args":[{}]},"list":[[1],{"a":[]}],"id":1})",
       ParseStatus::kOk},
      // A key given twice counts with its last value.
      {R"({"id":"x","id":1,"op":"jump","op":"create"})", ParseStatus::kOk},
      {R"({"id":1,"op":"call","object":1,"member":"Init","args":[{}],"args":[2]})",
       ParseStatus::kOk},
      {R"({"id":1,"op":"call","object":1,"member":"Init","args":[2],"args":3})",
       ParseStatus::kRejected, "\"args\" must be an array"},
      {R"({"id":1,"op":"call","object":1,"member":"Init","args":[1,[2,{}],{}]})",
       ParseStatus::kRejected, "argument 2 of Init must be"},
  };
  for (const Case& c : cases) {
    Request request;
    std::string error;
    EXPECT_EQ(ParseRequest(c.text, &request, &error), c.status) << c.text;
    if (c.status != ParseStatus::kOk) {
      EXPECT_FALSE(error.empty()) << c.text;
      EXPECT_NE(error.find(c.error_has), std::string::npos) << c.text << ": " << error;
    }
    if (c.status == ParseStatus::kRejected) {
      EXPECT_EQ(request.id, 1);
    }
  }
}

}  // namespace
}  // namespace brisken::bridge
