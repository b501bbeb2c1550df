#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kvaro {

/// Any JSON value. Looking inside never fails, so lookups chain: `line["message"]["role"] == "user"`.
class Json {
public:
    using Array = std::vector<Json>;
    /// Sorted by name, which is also the order in which it is written.
    using Object = std::map<std::string, Json, std::less<>>;
    /// The int64_t is always negative, so that equal integers are held alike.
    using Variant = std::variant<std::nullptr_t, bool, uint64_t, int64_t, double, std::string, Array, Object>;

    Json() = default;
    Json(std::nullptr_t) {}
    Json(std::same_as<bool> auto value) : value_(value) {}
    Json(double value) : value_(value) {}
    Json(std::string value) : value_(std::move(value)) {}
    Json(std::string_view value) : value_(std::string(value)) {}
    Json(const char* value) : value_(std::string(value)) {}
    Json(Array value) : value_(std::move(value)) {}
    Json(Object value) : value_(std::move(value)) {}

    template <std::integral Integer>
        requires(!std::same_as<Integer, bool>)
    Json(Integer value) : value_(static_cast<uint64_t>(value)) {
        if constexpr (std::is_signed_v<Integer>) {
            if (value < 0)
                value_ = static_cast<int64_t>(value);
        }
    }

    /// Null when absent.
    template <class T>
    Json(const std::optional<T>& value) : Json(value ? Json(*value) : Json()) {}

    std::optional<bool> as_bool() const;
    std::optional<uint64_t> as_u64() const;
    /// Any number, integers included.
    std::optional<double> as_double() const;
    const std::string* as_string() const { return std::get_if<std::string>(&value_); }
    const Array* as_array() const { return std::get_if<Array>(&value_); }
    const Object* as_object() const { return std::get_if<Object>(&value_); }

    /// The string held, or `fallback` for any other kind of value.
    std::string string_or(std::string_view fallback) const;

    /// The member `key`, if this is an object that has it.
    const Json* find(std::string_view key) const;
    /// The member `key`, or null.
    const Json& operator[](std::string_view key) const;

    const Variant& variant() const { return value_; }

    bool operator==(const Json& other) const;

private:
    Variant value_;
};

}  // namespace kvaro
