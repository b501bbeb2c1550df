/*
 * Reads the variant inside a Json without failing on a wrong kind: typed getters give nothing,
 * string_or its fallback, and operator[] a shared null that can be looked into again.
 */
#include "json/value.h"

namespace kvaro {

std::optional<bool> Json::as_bool() const {
    const auto* value = std::get_if<bool>(&value_);
    return value ? std::optional(*value) : std::nullopt;
}

// Negative integers give nothing, and neither does a double such as `3.0`.
std::optional<uint64_t> Json::as_u64() const {
    const auto* value = std::get_if<uint64_t>(&value_);
    return value ? std::optional(*value) : std::nullopt;
}

std::optional<double> Json::as_double() const {
    if (const auto* value = std::get_if<double>(&value_))
        return *value;
    if (const auto* value = std::get_if<uint64_t>(&value_))
        return static_cast<double>(*value);
    // Integers beyond 2^53 in size may be rounded.
    if (const auto* value = std::get_if<int64_t>(&value_))
        return static_cast<double>(*value);
    return std::nullopt;
}

std::string Json::string_or(std::string_view fallback) const {
    const auto* text = as_string();
    return text ? *text : std::string(fallback);
}

const Json* Json::find(std::string_view key) const {
    const auto* object = as_object();
    if (!object)
        return nullptr;
    const auto member = object->find(key);
    return member == object->end() ? nullptr : &member->second;
}

const Json& Json::operator[](std::string_view key) const {
    static const Json null;
    const Json* member = find(key);
    return member ? *member : null;
}

// Kinds have to match too, so 1 held as a uint64_t differs from 1.0 held as a double.
bool Json::operator==(const Json& other) const = default;

}  // namespace kvaro
