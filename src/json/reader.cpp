#include "json/reader.h"

#include <algorithm>
#include <bit>
#include <bitset>

#include "base/text.h"
#include "json/writer.h"

namespace kvaro::json {
namespace {

using detail::FieldRule;
using ReadField = FunctionRef<Result<void>(size_t index)>;

struct Describe {
    std::string operator()(std::nullptr_t) const { return "null"; }
    std::string operator()(bool value) const { return fmt::format("boolean `{}`", value); }
    std::string operator()(Integer auto value) const { return fmt::format("integer `{}`", value); }
    std::string operator()(double value) const { return fmt::format("floating point `{}`", format_double(value)); }
    std::string operator()(std::string_view value) const { return "string " + quote_for_message(value); }
};

std::unexpected<Error> invalid_type(const Source& source, std::string_view found, std::string_view expected) {
    return source.error(fmt::format("invalid type: {}, expected {}", found, expected));
}

/// Refuses the value ahead. A scalar is taken first, so that it can be shown.
std::unexpected<Error> refuse(Source& source, Kind found, std::string_view expected) {
    if (found == Kind::Array || found == Kind::Object)
        return invalid_type(source, found == Kind::Array ? "sequence" : "map", expected);
    const Scalar value = TRY(source.take_scalar());
    return invalid_type(source, std::visit(Describe{}, value), expected);
}

Result<void> expect(Source& source, Kind kind, std::string_view expected) {
    if (const Kind found = TRY(source.peek()); found != kind)
        return refuse(source, found, expected);
    return {};
}

Result<void> read_members(Source& source, std::span<const FieldRule> rules, ReadField read_field) {
    std::bitset<detail::max_fields> seen;
    while (const auto key = TRY(source.next_key())) {
        const auto rule = std::ranges::find(rules, *key, &FieldRule::key);
        if (rule == rules.end()) {
            TRY(source.begin_member_value());
            TRY(source.skip());
            continue;
        }
        const size_t index = rule - rules.begin();
        if (seen[index]) {
            source.leave_object();
            return source.error(fmt::format("duplicate field `{}`", rule->key));
        }
        seen[index] = true;
        TRY(source.begin_member_value());
        TRY(read_field(index));
    }
    source.leave_object();

    for (size_t index = 0; index < rules.size(); ++index) {
        if (!seen[index] && !rules[index].is_optional && !rules[index].is_defaulted)
            return source.error(fmt::format("missing field `{}`", rules[index].key));
    }
    return {};
}

Result<void> read_elements(Source& source, std::string_view name, std::span<const FieldRule> rules,
                           ReadField read_field) {
    for (size_t index = 0; index < rules.size(); ++index) {
        if (TRY(source.next_element())) {
            TRY(read_field(index));
        } else if (!rules[index].is_defaulted) {
            TRY(source.leave_array());
            return source.error(fmt::format("invalid length {}, expected struct {} with {} element{}", index, name,
                                            rules.size(), rules.size() == 1 ? "" : "s"));
        }
    }
    return source.leave_array();
}

template <class Container>
Result<void> read_container(Source& source, Json& target) {
    Container container;
    TRY(read(source, container));
    target = std::move(container);
    return {};
}

}  // namespace

Result<void> read(Source& source, bool& target) {
    TRY(expect(source, Kind::Boolean, "a boolean"));
    target = std::get<bool>(TRY(source.take_scalar()));
    return {};
}

Result<void> read(Source& source, double& target) {
    TRY(expect(source, Kind::Number, "f64"));
    Json number;
    TRY(read(source, number));
    target = number.as_double().value_or(0);
    return {};
}

Result<void> read(Source& source, std::string& target) {
    TRY(expect(source, Kind::String, "a string"));
    target = std::get<std::string_view>(TRY(source.take_scalar()));
    return {};
}

Result<void> read(Source& source, Json& target) {
    switch (TRY(source.peek())) {
    case Kind::Array: return read_container<Json::Array>(source, target);
    case Kind::Object: return read_container<Json::Object>(source, target);
    default:
        const Scalar scalar = TRY(source.take_scalar());
        target = std::visit([](auto value) { return Json(value); }, scalar);
        return {};
    }
}

namespace detail {

Result<uint64_t> read_integer(Source& source, IntegerRange range) {
    const auto type_name = [&] {
        return range.min < 0 ? fmt::format("i{}", std::bit_width(range.max) + 1)
                             : fmt::format("u{}", std::bit_width(range.max));
    };
    if (const Kind found = TRY(source.peek()); found != Kind::Number)
        return refuse(source, found, type_name());

    const Scalar number = TRY(source.take_scalar());
    if (const auto* natural = std::get_if<uint64_t>(&number); natural && *natural <= range.max)
        return *natural;
    if (const auto* negative = std::get_if<int64_t>(&number); negative && *negative >= range.min)
        return static_cast<uint64_t>(*negative);

    const std::string found = std::visit(Describe{}, number);
    if (std::holds_alternative<double>(number))
        return invalid_type(source, found, type_name());
    return source.error(fmt::format("invalid value: {}, expected {}", found, type_name()));
}

Result<bool> take_null(Source& source) {
    if (TRY(source.peek()) != Kind::Null)
        return false;
    TRY(source.take_scalar());
    return true;
}

Result<void> read_list(Source& source, FunctionRef<Result<void>()> read_element) {
    TRY(expect(source, Kind::Array, "a sequence"));
    TRY(source.enter());
    while (TRY(source.next_element()))
        TRY(read_element());
    return source.leave_array();
}

Result<void> read_map(Source& source, FunctionRef<Result<void>(std::string key)> read_value) {
    TRY(expect(source, Kind::Object, "a map"));
    TRY(source.enter());
    while (const auto key = TRY(source.next_key())) {
        std::string name(*key);
        TRY(source.begin_member_value());
        TRY(read_value(std::move(name)));
    }
    source.leave_object();
    return {};
}

Result<void> read_record(Source& source, std::string_view name, std::span<const FieldRule> rules,
                         ReadField read_field) {
    const Kind found = TRY(source.peek());
    if (found != Kind::Object && found != Kind::Array)
        return refuse(source, found, fmt::format("struct {}", name));
    TRY(source.enter());
    return found == Kind::Object ? read_members(source, rules, read_field)
                                 : read_elements(source, name, rules, read_field);
}

}  // namespace detail
}  // namespace kvaro::json
