/*
 * Builds the JSON text of replies and events. Most messages are assembled as a json object and
 * printed by Dump, while the result of a call is concatenated by hand, with AppendJson turning to
 * ToJson and Dump for values it does not print itself. The functions share no state.
 */
#include "bridge/wire.h"

#include <nlohmann/json.hpp>

#include "core/automation/io.h"
#include "platform/text_encoding.h"

namespace brisken::bridge {

using automation::Variant;
using nlohmann::json;

namespace {

json ToJson(const Variant& value) {
  switch (value.type()) {
    case Variant::Type::kEmpty:
      return nullptr;
    case Variant::Type::kBool:
      return value.bool_value();
    case Variant::Type::kInt:
      return value.int_value();
    case Variant::Type::kDouble:
      return value.double_value();
    case Variant::Type::kText:
      return ToUtf8(value.text_value());
    // JSON has no date type, so a date leaves the switch and travels as the string ToText gives.
    case Variant::Type::kDate:
      break;
  }
  return value.ToText();
}

std::string Dump(const json& message) {
  // Prints on one line. With the replace handler, bytes that are not valid UTF-8 become U+FFFD;
  // the default handler would throw.
  return message.dump(-1, ' ', false, json::error_handler_t::replace);
}

void AppendJson(const Variant& value, std::string* out) {
  switch (value.type()) {
    case Variant::Type::kEmpty:
      *out += "null";
      return;
    case Variant::Type::kBool:
      *out += value.bool_value() ? "true" : "false";
      return;
    case Variant::Type::kInt:
      *out += std::to_string(value.int_value());
      return;
    // Text needs quotes and escapes, and a double that is NaN or infinite must come out as null;
    // the library does both.
    default:
      *out += Dump(ToJson(value));
  }
}

}  // namespace

std::string ToUtf8(const std::string& bytes) { return platform::FileNameToUtf8(bytes); }

std::string ReplyCreated(int64_t id, int64_t object) {
  return Dump({{"id", id}, {"ok", true}, {"object", object}});
}

std::string ReplyOk(int64_t id) { return Dump({{"id", id}, {"ok", true}}); }

std::string ReplyResult(int64_t id, const Variant& result, const std::vector<Variant>& out_args) {
  // Every call's reply, so written straight out, in the order the other messages print their keys.
  std::string reply = "{\"id\":" + std::to_string(id) + ",\"ok\":true";
  // Without out arguments the key is left out altogether: id 2 with result 3 gives
  // {"id":2,"ok":true,"result":3}.
  if (!out_args.empty()) {
    reply += ",\"out\":[";
    for (size_t i = 0; i < out_args.size(); ++i) {
      if (i > 0) reply += ',';
      AppendJson(out_args[i], &reply);
    }
    reply += ']';
  }
  reply += ",\"result\":";
  AppendJson(result, &reply);
  reply += '}';
  return reply;
}

std::string ReplyError(int64_t id, const std::string& error) {
  return Dump({{"id", id}, {"ok", false}, {"error", ToUtf8(error)}});
}

std::string EventAsking() { return Dump({{"event", "Asking"}}); }

std::string EventReady() {
  return Dump({{"event", "Ready"}, {"version", automation::kVersionText}});
}

std::string EventPublishInfo(int64_t object) {
  return Dump({{"event", "PublishInfo"}, {"object", object}});
}

std::string EventIOStatus(int64_t object, const std::string& status, const std::string& message,
                          const std::string& detail) {
  // The two strings under "args" become an array: the library makes an object only from a list
  // whose elements are all pairs starting with a string.
  return Dump({{"event", "IOStatus"},
               {"object", object},
               {"args", {ToUtf8(status), ToUtf8(message)}},
               {"detail", ToUtf8(detail)}});
}

std::string EventProgress(int64_t object, int percent) {
  return Dump({{"event", "Progress"}, {"object", object}, {"percent", percent}});
}

}  // namespace brisken::bridge
