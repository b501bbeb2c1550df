#include "json/writer.h"

#include <cmath>

#include <fmt/format.h>

#include "base/text.h"
#include "json/scan.h"

namespace kvaro::json {

std::string format_double(double number) {
    const double magnitude = std::abs(number);
    std::string text = fmt::format("{}", number);
    const size_t e = text.find('e');
    if (e == std::string::npos)
        return text.contains('.') ? text : text + ".0";

    // fmt turns to an exponent one power of ten earlier than we do, and pads it to two digits.
    if (magnitude >= 1e-5 && magnitude < 1) {
        std::string digits = text.substr(0, e);
        std::erase_if(digits, [](char c) { return c == '-' || c == '.'; });
        return (number < 0 ? "-0.0000" : "0.0000") + digits;
    }
    if (text[e + 2] == '0')
        text.erase(e + 2, 1);
    return text;
}

void Writer::write_scalar(std::nullptr_t) {
    text_ += "null";
}

void Writer::write_scalar(bool value) {
    text_ += value ? "true" : "false";
}

void Writer::write_scalar(uint64_t value) {
    text_ += fmt::format_int(value).c_str();
}

void Writer::write_scalar(int64_t value) {
    text_ += fmt::format_int(value).c_str();
}

void Writer::write_scalar(double value) {
    text_ += std::isfinite(value) ? format_double(value) : "null";
}

void Writer::write_string(std::string_view text) {
    text_ += '"';
    // Names from the file system and output of other programs may be anything; what we write must stay readable.
    if (is_valid_utf8(text))
        write_escaped(text);
    else
        write_escaped(to_valid_utf8(text));
    text_ += '"';
}

void Writer::write_escaped(std::string_view valid_text) {
    for (size_t start = 0;;) {
        const size_t special = find_special_character(valid_text, start);
        text_ += valid_text.substr(start, special - start);
        if (special == valid_text.size())
            return;
        switch (const char c = valid_text[special]) {
        case '"': text_ += "\\\""; break;
        case '\\': text_ += "\\\\"; break;
        case '\b': text_ += "\\b"; break;
        case '\t': text_ += "\\t"; break;
        case '\n': text_ += "\\n"; break;
        case '\f': text_ += "\\f"; break;
        case '\r': text_ += "\\r"; break;
        default: text_ += fmt::format("\\u{:04x}", static_cast<int>(c));
        }
        start = special + 1;
    }
}

void Writer::write_any(const Json& value) {
    std::visit([this](const auto& held) { write(held); }, value.variant());
}

void Writer::open(char bracket) {
    text_ += bracket;
    ++depth_;
    is_empty_ = true;
}

void Writer::begin_element() {
    if (!std::exchange(is_empty_, false))
        text_ += ',';
    break_line();
}

void Writer::begin_member(std::string_view key) {
    begin_element();
    write_string(key);
    text_ += layout_ == Layout::Pretty ? ": " : ":";
}

void Writer::begin_field(std::string_view key) {
    // Our own records' keys are plain ASCII words, with nothing to check or escape; a list of them repeats them all.
    begin_element();
    text_ += '"';
    text_ += key;
    text_ += layout_ == Layout::Pretty ? "\": " : "\":";
}

void Writer::close(char bracket) {
    --depth_;
    if (!std::exchange(is_empty_, false))
        break_line();
    text_ += bracket;
}

void Writer::break_line() {
    if (layout_ == Layout::Pretty) {
        text_ += '\n';
        text_.append(2 * depth_, ' ');
    }
}

}  // namespace kvaro::json
