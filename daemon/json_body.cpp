#include "daemon/json_body.h"

#include <algorithm>
#include <string>
#include <vector>

#include "daemon/utf8.h"

namespace vantorel::daemon {

namespace {

using json = nlohmann::json;

// Builds the value through the library's own DOM builder while keeping the container stack, so
// that nesting can be bounded and errors can name what was being read.
class BoundedBuilder {
 public:
  explicit BoundedBuilder(json& result) : dom_(result, false) {}

  bool null() { return scalar(dom_.null()); }
  bool boolean(bool value) { return scalar(dom_.boolean(value)); }
  bool number_integer(json::number_integer_t value) { return scalar(dom_.number_integer(value)); }
  bool number_unsigned(json::number_unsigned_t value) { return scalar(dom_.number_unsigned(value)); }
  bool number_float(json::number_float_t value, const json::string_t& text) {
    return scalar(dom_.number_float(value, text));
  }
  bool string(json::string_t& value) { return scalar(dom_.string(value)); }
  bool binary(json::binary_t& value) { return scalar(dom_.binary(value)); }
  bool key(json::string_t& value) { return dom_.key(value); }
  bool start_object(std::size_t length) { return open('{') && dom_.start_object(length); }
  bool start_array(std::size_t length) { return open('[') && dom_.start_array(length); }
  bool end_object() { return close() && dom_.end_object(); }
  bool end_array() { return close() && dom_.end_array(); }

  template <class Exception>
  bool parse_error(std::size_t position, const std::string&, const Exception& error) {
    error_position_ = position;
    error_message_ = error.what();
    return false;
  }

  bool too_deep() const { return too_deep_; }
  bool value_complete() const { return value_complete_; }
  char innermost() const { return open_.empty() ? '\0' : open_.back(); }
  std::size_t error_position() const { return error_position_; }
  const std::string& error_message() const { return error_message_; }

 private:
  bool scalar(bool accepted) {
    if (open_.empty()) value_complete_ = true;
    return accepted;
  }
  bool open(char kind) {
    if (open_.size() == kMaxJsonDepth) {
      too_deep_ = true;
      return false;
    }
    open_.push_back(kind);
    return true;
  }
  bool close() {
    open_.pop_back();
    if (open_.empty()) value_complete_ = true;
    return true;
  }

  nlohmann::detail::json_sax_dom_parser<json> dom_;
  std::vector<char> open_;
  bool too_deep_ = false;
  bool value_complete_ = false;
  std::size_t error_position_ = 0;
  std::string error_message_;
};

Error located(std::string_view body, std::string description, std::size_t offset) {
  offset = std::min(offset, body.size());
  const std::string_view before = body.substr(0, offset);
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t last_lf = before.rfind('\n');
  const std::size_t column = last_lf == std::string_view::npos ? offset : offset - last_lf - 1;
  return Error{std::move(description) + " at line " + std::to_string(line) + " column " + std::to_string(column)};
}

// Offset just past the opening bracket that goes one level deeper than allowed. Only called
// once the parser has accepted everything before that bracket.
std::size_t too_deep_offset(std::string_view body) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (in_string) {
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) return i + 1;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return body.size();
}

// The library's message without its prefix ("[json.exception...] parse error at line 1, column
// 2: ") and without the echo of the bytes read, which need not be valid UTF-8.
std::string library_description(const std::string& message) {
  std::string text = message;
  const std::size_t parse_error = text.find("parse error");
  if (parse_error != std::string::npos) {
    const std::size_t colon = text.find(": ", parse_error);
    if (colon != std::string::npos) text.erase(0, colon + 2);
  }
  const std::size_t echo = text.find("; last read:");
  if (echo != std::string::npos) text.erase(echo);
  if (text.empty() || !is_valid_utf8(text)) return "invalid JSON";
  return text;
}

}  // namespace

Result<nlohmann::json> parse_json_body(std::string_view body) {
  if (body.substr(0, 3) == "\xEF\xBB\xBF") return located(body, "unexpected byte order mark", 1);

  // The library takes a NUL byte outside strings for the end of the input. No valid JSON holds a
  // raw NUL, so read it as another control byte, which fails at the same place.
  std::string text(body);
  std::replace(text.begin(), text.end(), '\0', '\x01');

  json result;
  BoundedBuilder builder(result);
  if (json::sax_parse(text, &builder, json::input_format_t::json, true, false)) {
    return result;
  }
  if (builder.too_deep()) {
    return located(body, "recursion limit exceeded", too_deep_offset(body));
  }

  const std::size_t position = builder.error_position();
  const std::string& message = builder.error_message();
  std::string description;
  if (position > body.size()) {
    if (message.find("missing closing quote") != std::string::npos) {
      description = "EOF while parsing a string";
    } else if (builder.innermost() == '{') {
      description = "EOF while parsing an object";
    } else if (builder.innermost() == '[') {
      description = "EOF while parsing a list";
    } else {
      description = "EOF while parsing a value";
    }
  } else if (position > 0 && body[position - 1] == '\0') {
    description = "unexpected NUL byte";
  } else if (builder.value_complete()) {
    description = "trailing characters";
  } else {
    description = library_description(message);
  }
  return located(body, std::move(description), position);
}

}  // namespace vantorel::daemon
