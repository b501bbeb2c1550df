/*
 * Turns C++ values into JSON text that grows in one string. write chooses its branch by type at
 * compile time and calls itself for the parts of optionals, maps, lists and records, until it
 * reaches a value that one of the private overloads can put down. A record supplies its own list
 * of fields, and write_field adds each of them in that order.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "json/field.h"
#include "json/kinds.h"
#include "json/value.h"

namespace kvaro::json {

enum class Layout { Compact, Pretty };

/// JSON text that is already written, to be passed on as it stands.
struct Raw {
    std::string text;
};

/// The shortest text that reads back as the same number: 2.5, 1500.0, 1e+16. The number must be finite.
std::string format_double(double number);

class Writer {
public:
    explicit Writer(Layout layout) : layout_(layout) {}

    template <class T>
    void write(const T& value);

    // Callable only on an rvalue, as in std::move(writer).finish(), because it moves the text out
    // of the writer.
    std::string finish() && { return std::move(text_); }

private:
    void write_scalar(std::nullptr_t);
    void write_scalar(bool value);
    void write_scalar(uint64_t value);
    void write_scalar(int64_t value);
    void write_scalar(double value);
    void write_string(std::string_view text);
    void write_escaped(std::string_view valid_text);
    void write_any(const Json& value);

    // type_identity_t keeps the first argument out of deduction, so Record comes from the field
    // alone.
    template <class Record, class Member>
    void write_field(const std::type_identity_t<Record>& record, const Field<Record, Member>& field);

    void open(char bracket);
    void begin_element();
    void begin_member(std::string_view key);
    void begin_field(std::string_view key);
    void close(char bracket);
    void break_line();

    std::string text_;
    Layout layout_;
    size_t depth_ = 0;
    bool is_empty_ = true;  // Of the innermost open array or object.
};

template <class T>
void Writer::write(const T& value) {
    if constexpr (std::same_as<T, Json>) {
        write_any(value);
    } else if constexpr (std::same_as<T, Raw>) {
        text_ += value.text;
    } else if constexpr (Record<T>) {
        open('{');
        std::apply([&](const auto&... fields) { (write_field(value, fields), ...); }, T::fields());
        close('}');
    } else if constexpr (Optional<T>) {
        // An empty optional goes on as nullptr here, in a list for example. Only write_field can
        // leave one out.
        value ? write(*value) : write(nullptr);
    } else if constexpr (Map<T>) {
        open('{');
        for (const auto& [key, member] : value) {
            begin_member(key);
            write(member);
        }
        close('}');
    } else if constexpr (List<T>) {
        open('[');
        for (const auto& element : value) {
            begin_element();
            write(element);
        }
        close(']');
    } else if constexpr (Named<T>) {
        write_string(json_name(value));
    } else if constexpr (Integer<T>) {
        // Without this widening, an int would fit the bool, 64-bit and double overloads equally
        // well and the call would be ambiguous. An int of -5 goes out as int64_t.
        write_scalar(std::conditional_t<std::is_signed_v<T>, int64_t, uint64_t>{value});
    } else if constexpr (std::is_arithmetic_v<T> || std::is_null_pointer_v<T>) {
        write_scalar(value);
    } else {
        write_string(value);
    }
}

template <class Record, class Member>
void Writer::write_field(const std::type_identity_t<Record>& record, const Field<Record, Member>& field) {
    const Member& value = record.*field.member;
    if constexpr (Optional<Member>) {
        // Decided before begin_field, since a key that has been started needs a value after it.
        // Without the Omitted flag, an empty optional keeps its key.
        if (!value && (field.flags & Omitted))
            return;
    }
    begin_field(field.key);
    write(value);
}

}  // namespace kvaro::json
