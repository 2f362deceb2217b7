// ParseRequest reads a page's message in one pass and keeps only the fields a request has: every
// call goes through here, and a document tree built and thrown away per call was much of a call's
// own time. The rules stay a document's: a key given twice counts with its last value, and keys
// the agent does not read may hold anything.
#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/wire.h"

namespace brisken::bridge {

using automation::Variant;
using nlohmann::json;

namespace {

constexpr int64_t kLargestExactId = (int64_t{1} << 53) - 1;

// A value of the message's own fields, as far as the rules need to tell it.
struct Field {
  enum class Kind { kMissing, kSigned, kUnsigned, kText, kOther } kind = Kind::kMissing;
  int64_t signed_value = 0;
  uint64_t unsigned_value = 0;
  std::string text;

  static Field Of(Kind kind) {
    Field field;
    field.kind = kind;
    return field;
  }
  bool is_integer() const { return kind == Kind::kSigned || kind == Kind::kUnsigned; }
  int64_t as_int64() const {
    return kind == Kind::kSigned ? signed_value : static_cast<int64_t>(unsigned_value);
  }
};

class RequestReader final : public nlohmann::json_sax<json> {
 public:
  enum class Args { kMissing, kArray, kNotArray };

  bool null() override { return Scalar(Variant(), Field::Of(Field::Kind::kOther)); }
  bool boolean(bool value) override {
    return Scalar(Variant::Bool(value), Field::Of(Field::Kind::kOther));
  }
  bool number_integer(number_integer_t value) override {
    Field field = Field::Of(Field::Kind::kSigned);
    field.signed_value = value;
    return Scalar(Variant::Int(value), std::move(field));
  }
  bool number_unsigned(number_unsigned_t value) override {
    Field field = Field::Of(Field::Kind::kUnsigned);
    field.unsigned_value = value;
    return Scalar(Variant::Int(static_cast<int64_t>(value)), std::move(field));
  }
  bool number_float(number_float_t value, const string_t&) override {
    return Scalar(Variant::Double(value), Field::Of(Field::Kind::kOther));
  }
  bool string(string_t& value) override {
    Field field = Field::Of(Field::Kind::kText);
    field.text = value;
    return Scalar(Variant::Text(std::move(value)), std::move(field));
  }
  bool binary(binary_t&) override {
    return Scalar(Variant(), Field::Of(Field::Kind::kOther));
  }  // not in JSON text

  bool start_object(std::size_t) override {
    if (depth_ == 0) is_object_ = true;
    return Container();
  }
  bool start_array(std::size_t) override {
    if (depth_ == 1 && current_ == &args_field_) {
      args_ = Args::kArray;
      values_.clear();
      first_bad_.reset();
      ++depth_;
      return true;
    }
    return Container();
  }
  bool end_object() override { return End(); }
  bool end_array() override { return End(); }

  bool key(string_t& name) override {
    if (depth_ == 1) {
      current_ = name == "id"       ? &id
                 : name == "op"     ? &op
                 : name == "object" ? &object
                 : name == "member" ? &member
                 : name == "args"   ? &args_field_
                                    : nullptr;
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

  bool is_object() const { return is_object_; }
  Args args() const { return args_; }
  std::vector<Variant>& values() { return values_; }
  // The index of the first argument that is an object or array.
  std::optional<size_t> first_bad() const { return first_bad_; }

  Field id, op, object, member;

 private:
  bool in_args() const { return args_ == Args::kArray && depth_ == 2 && current_ == &args_field_; }

  bool Scalar(Variant value, Field field) {
    if (in_args()) {
      values_.push_back(std::move(value));
    } else if (depth_ == 1) {
      Assign(std::move(field));
    }
    return true;
  }

  // An object or array that is not the arguments' array.
  bool Container() {
    if (in_args()) {
      if (!first_bad_) first_bad_ = values_.size();
      values_.emplace_back();
    } else if (depth_ == 1) {
      Assign(Field::Of(Field::Kind::kOther));
    }
    ++depth_;
    return true;
  }

  bool End() {
    --depth_;
    return true;
  }

  void Assign(Field field) {
    if (current_ == &args_field_) args_ = Args::kNotArray;
    if (current_ != nullptr) *current_ = std::move(field);
  }

  int depth_ = 0;
  bool is_object_ = false;
  Field* current_ = nullptr;  // the field whose value comes next, at the top level
  Field args_field_;
  Args args_ = Args::kMissing;
  std::vector<Variant> values_;
  std::optional<size_t> first_bad_;
};

}  // namespace

ParseStatus ParseRequest(std::string_view text, Request* out, std::string* error) {
  RequestReader message;
  if (!json::sax_parse(text.begin(), text.end(), &message) || !message.is_object()) {
    *error = "malformed JSON: a message is one JSON object";
    return ParseStatus::kMalformed;
  }
  const Field& id = message.id;
  if (!id.is_integer()) {
    *error = "malformed JSON: a request needs a numeric \"id\"";
    return ParseStatus::kMalformed;
  }
  // A reply whose id came back changed would never find its request in the page.
  const bool exact =
      id.kind == Field::Kind::kUnsigned
          ? id.unsigned_value <= uint64_t{kLargestExactId}
          : id.signed_value >= -kLargestExactId && id.signed_value <= kLargestExactId;
  if (!exact) {
    *error = "malformed JSON: \"id\" is beyond 2^53-1, more than a page's number holds exactly";
    return ParseStatus::kMalformed;
  }
  *out = Request();
  out->id = id.as_int64();

  static const std::pair<const char*, Op> kOps[] = {{"create", Op::kCreate},
                                                    {"call", Op::kCall},
                                                    {"get", Op::kGet},
                                                    {"set", Op::kSet},
                                                    {"release", Op::kRelease}};
  bool known = false;
  for (const auto& [name, value] : kOps) {
    if (message.op.kind == Field::Kind::kText && message.op.text == name) {
      out->op = value;
      known = true;
    }
  }
  if (!known) {
    *error = "unknown op; expected create, call, get, set or release";
    return ParseStatus::kRejected;
  }
  if (out->op == Op::kCreate) return ParseStatus::kOk;

  if (!message.object.is_integer()) {
    *error = "\"object\" must be the number create returned";
    return ParseStatus::kRejected;
  }
  out->object = message.object.as_int64();
  if (out->op == Op::kRelease) return ParseStatus::kOk;

  if (message.member.kind != Field::Kind::kText) {
    *error = "\"member\" must name a member of IO";
    return ParseStatus::kRejected;
  }
  out->member = std::move(message.member.text);
  if (message.args() == RequestReader::Args::kMissing) return ParseStatus::kOk;
  if (message.args() == RequestReader::Args::kNotArray) {
    *error = "\"args\" must be an array";
    return ParseStatus::kRejected;
  }
  if (message.first_bad()) {
    *error = "argument " + std::to_string(*message.first_bad() + 1) + " of " + out->member +
             " must be a number, text, boolean or null";
    return ParseStatus::kRejected;
  }
  out->args = std::move(message.values());
  return ParseStatus::kOk;
}

}  // namespace brisken::bridge
