/*
 * Walks a parsed Json by pointer: peek, take_scalar and enter look at ahead_, which next_element
 * and next_key move on. enter pushes a cursor for the container, and the top of each stack is the
 * innermost open array or object. Each enter therefore needs its matching leave.
 */
#include "json/value_source.h"

#include <array>

namespace kvaro::json {

Result<Kind> ValueSource::peek() {
    using enum Kind;
    // Follows the order of Json::Variant's alternatives; the assert checks only how many there
    // are.
    constexpr std::array kinds{Null, Boolean, Number, Number, Number, String, Array, Object};
    static_assert(kinds.size() == std::variant_size_v<Json::Variant>);
    return kinds[ahead_->variant().index()];
}

Result<Scalar> ValueSource::take_scalar() {
    return std::visit(
        []<class Held>(const Held& held) -> Scalar {
            if constexpr (std::is_constructible_v<Scalar, Held>)
                return held;
            else
                return nullptr;
        },
        ahead_->variant());
}

Result<void> ValueSource::enter() {
    if (const auto* array = ahead_->as_array())
        arrays_.push_back({array});
    else
        objects_.push_back({ahead_->as_object()});
    return {};
}

Result<bool> ValueSource::next_element() {
    auto& cursor = arrays_.back();
    if (cursor.at_end())
        return false;
    ahead_ = &*cursor.next++;
    return true;
}

Result<void> ValueSource::leave_array() {
    // Copied because pop_back destroys the original, which the check and the error still need.
    const auto cursor = arrays_.back();
    arrays_.pop_back();
    if (!cursor.at_end())
        return fail("invalid length {}, expected fewer elements in array", cursor.container->size());
    return {};
}

Result<std::optional<std::string_view>> ValueSource::next_key() {
    auto& cursor = objects_.back();
    if (cursor.at_end())
        return std::nullopt;
    const auto& [key, value] = *cursor.next++;
    ahead_ = &value;
    return key;
}

}  // namespace kvaro::json
