#include "bridge/wire.h"

#include <nlohmann/json.hpp>

#include "core/automation/io.h"
#include "platform/text_encoding.h"

namespace brisken::bridge {

using automation::Variant;
using nlohmann::json;

namespace {

constexpr int64_t kLargestExactId = (int64_t{1} << 53) - 1;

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
    case Variant::Type::kDate:
      break;
  }
  return value.ToText();
}

bool FromJson(const json& value, Variant* out) {
  if (value.is_null()) {
    *out = Variant();
  } else if (value.is_boolean()) {
    *out = Variant::Bool(value.get<bool>());
  } else if (value.is_number_integer()) {
    *out = Variant::Int(value.get<int64_t>());
  } else if (value.is_number()) {
    *out = Variant::Double(value.get<double>());
  } else if (value.is_string()) {
    *out = Variant::Text(value.get<std::string>());
  } else {
    return false;
  }
  return true;
}

std::string Dump(const json& message) {
  return message.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

std::string ToUtf8(const std::string& bytes) { return platform::FileNameToUtf8(bytes); }

ParseStatus ParseRequest(const std::string& text, Request* out, std::string* error) {
  const json message = json::parse(text, nullptr, false);
  if (message.is_discarded() || !message.is_object()) {
    *error = "malformed JSON: a message is one JSON object";
    return ParseStatus::kMalformed;
  }
  auto id = message.find("id");
  if (id == message.end() || !id->is_number_integer()) {
    *error = "malformed JSON: a request needs a numeric \"id\"";
    return ParseStatus::kMalformed;
  }
  // A reply whose id came back changed would never find its request in the page.
  const bool exact = id->is_number_unsigned() ? id->get<uint64_t>() <= uint64_t{kLargestExactId}
                                              : id->get<int64_t>() >= -kLargestExactId &&
                                                    id->get<int64_t>() <= kLargestExactId;
  if (!exact) {
    *error = "malformed JSON: \"id\" is beyond 2^53-1, more than a page's number holds exactly";
    return ParseStatus::kMalformed;
  }
  *out = Request();
  out->id = id->get<int64_t>();

  static const std::pair<const char*, Op> kOps[] = {{"create", Op::kCreate},
                                                    {"call", Op::kCall},
                                                    {"get", Op::kGet},
                                                    {"set", Op::kSet},
                                                    {"release", Op::kRelease}};
  auto op = message.find("op");
  bool known = false;
  for (const auto& [name, value] : kOps) {
    if (op != message.end() && op->is_string() && *op == name) {
      out->op = value;
      known = true;
    }
  }
  if (!known) {
    *error = "unknown op; expected create, call, get, set or release";
    return ParseStatus::kRejected;
  }
  if (out->op == Op::kCreate) return ParseStatus::kOk;

  auto object = message.find("object");
  if (object == message.end() || !object->is_number_integer()) {
    *error = "\"object\" must be the number create returned";
    return ParseStatus::kRejected;
  }
  out->object = object->get<int64_t>();
  if (out->op == Op::kRelease) return ParseStatus::kOk;

  auto member = message.find("member");
  if (member == message.end() || !member->is_string()) {
    *error = "\"member\" must name a member of IO";
    return ParseStatus::kRejected;
  }
  out->member = member->get<std::string>();
  auto args = message.find("args");
  if (args == message.end()) return ParseStatus::kOk;
  if (!args->is_array()) {
    *error = "\"args\" must be an array";
    return ParseStatus::kRejected;
  }
  for (size_t i = 0; i < args->size(); ++i) {
    Variant value;
    if (!FromJson((*args)[i], &value)) {
      *error = "argument " + std::to_string(i + 1) + " of " + out->member +
               " must be a number, text, boolean or null";
      return ParseStatus::kRejected;
    }
    out->args.push_back(std::move(value));
  }
  return ParseStatus::kOk;
}

std::string ReplyCreated(int64_t id, int64_t object) {
  return Dump({{"id", id}, {"ok", true}, {"object", object}});
}

std::string ReplyOk(int64_t id) { return Dump({{"id", id}, {"ok", true}}); }

std::string ReplyResult(int64_t id, const Variant& result, const std::vector<Variant>& out_args) {
  json reply = {{"id", id}, {"ok", true}, {"result", ToJson(result)}};
  if (!out_args.empty()) {
    json out = json::array();
    for (const Variant& value : out_args) out.push_back(ToJson(value));
    reply["out"] = std::move(out);
  }
  return Dump(reply);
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
  return Dump({{"event", "IOStatus"},
               {"object", object},
               {"args", {ToUtf8(status), ToUtf8(message)}},
               {"detail", ToUtf8(detail)}});
}

std::string EventProgress(int64_t object, int percent) {
  return Dump({{"event", "Progress"}, {"object", object}, {"percent", percent}});
}

}  // namespace brisken::bridge
