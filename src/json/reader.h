#pragma once

#include <array>
#include <limits>
#include <span>
#include <string>

#include "base/function_ref.h"
#include "json/field.h"
#include "json/kinds.h"
#include "json/source.h"
#include "json/value.h"

// The templates here only say where each value goes. The rules and the messages are in reader.cpp, compiled once.

namespace kvaro::json {

Result<void> read(Source& source, bool& target);
Result<void> read(Source& source, double& target);
Result<void> read(Source& source, std::string& target);
Result<void> read(Source& source, Json& target);

namespace detail {

struct IntegerRange {
    int64_t min;
    uint64_t max;
};

struct FieldRule {
    std::string_view key;
    bool is_optional;
    bool is_defaulted;
};

inline constexpr size_t max_fields = 64;

/// A negative number comes back in two's complement.
Result<uint64_t> read_integer(Source& source, IntegerRange range);
Result<bool> take_null(Source& source);
Result<void> read_list(Source& source, FunctionRef<Result<void>()> read_element);
Result<void> read_map(Source& source, FunctionRef<Result<void>(std::string key)> read_value);
Result<void> read_record(Source& source, std::string_view name, std::span<const FieldRule> rules,
                         FunctionRef<Result<void>(size_t index)> read_field);

template <class Record, class Member>
constexpr FieldRule rule_of(const Field<Record, Member>& field) {
    return {field.read_key, Optional<Member>, (field.flags & Defaulted) != 0};
}

}  // namespace detail

/// Reads the value ahead into `target`, which is left half filled on failure.
template <class T>
Result<void> read(Source& source, T& target) {
    if constexpr (Record<T>) {
        static constexpr auto fields = T::fields();
        static constexpr auto rules = std::apply([](auto... f) { return std::array{detail::rule_of(f)...}; }, fields);
        static_assert(rules.size() <= detail::max_fields);
        return detail::read_record(source, T::record_name, rules, [&](size_t index) {
            Result<void> result;
            const auto visit = [&](const auto& field) {
                if (index-- == 0)
                    result = read(source, target.*field.member);
            };
            std::apply([&](const auto&... field) { (visit(field), ...); }, fields);
            return result;
        });
    } else if constexpr (Optional<T>) {
        target.reset();
        if (TRY(detail::take_null(source)))
            return {};
        return read(source, target.emplace());
    } else if constexpr (Map<T>) {
        target.clear();
        return detail::read_map(
            source, [&](std::string key) { return read(source, target[std::move(key)] = typename T::mapped_type{}); });
    } else if constexpr (List<T>) {
        target.clear();
        return detail::read_list(source, [&] { return read(source, target.emplace_back()); });
    } else {
        static_assert(Integer<T>, "this type has no JSON form");
        const detail::IntegerRange range{std::numeric_limits<T>::min(), std::numeric_limits<T>::max()};
        target = static_cast<T>(TRY(detail::read_integer(source, range)));
        return {};
    }
}

}  // namespace kvaro::json
