#include "bridge/wire.h"

#include <nlohmann/json.hpp>

#include "core/automation/io.h"

namespace brisken::bridge {

using automation::Variant;
using nlohmann::json;

namespace {

// Windows-1252 0x80..0x9F; 0 where the code page has no character (those bytes become U+FFFD).
constexpr char16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void AppendUtf8(char32_t c, std::string* out) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool IsUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    size_t extra = 0;
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
    } else if (c >= 0x80) {
      return false;
    }
    if (text.size() - i <= extra) return false;
    for (size_t k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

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

std::string ToUtf8(const std::string& bytes) {
  if (IsUtf8(bytes)) return bytes;
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  for (unsigned char c : bytes) {
    char32_t code = c;
    if (c >= 0x80 && c < 0xA0) code = kHighControls[c - 0x80] ? kHighControls[c - 0x80] : 0xFFFD;
    AppendUtf8(code, &out);
  }
  return out;
}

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

std::string EventReady() {
  return Dump({{"event", "Ready"}, {"version", automation::kVersionText}});
}

std::string EventPublishInfo(int64_t object) {
  return Dump({{"event", "PublishInfo"}, {"object", object}});
}

std::string EventIOStatus(int64_t object, const std::string& status, const std::string& message) {
  return Dump(
      {{"event", "IOStatus"}, {"object", object}, {"args", {ToUtf8(status), ToUtf8(message)}}});
}

std::string EventProgress(int64_t object, int percent) {
  return Dump({{"event", "Progress"}, {"object", object}, {"percent", percent}});
}

}  // namespace brisken::bridge
