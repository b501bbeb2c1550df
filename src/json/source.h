#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

#include "base/result.h"

namespace kvaro::json {

enum class Kind { Null, Boolean, Number, String, Array, Object };

/// The string is only good until the source is next used.
using Scalar = std::variant<std::nullptr_t, bool, uint64_t, int64_t, double, std::string_view>;

/// A cursor over JSON, so that one reader serves both text and values that are already parsed.
class Source {
public:
    virtual ~Source() = default;

    /// The kind of the value ahead, which is not taken.
    virtual Result<Kind> peek() = 0;
    /// Takes the value ahead, which `peek` has found to be neither array nor object.
    virtual Result<Scalar> take_scalar() = 0;
    /// Passes over the value ahead, however deeply it nests.
    virtual Result<void> skip() = 0;

    /// Steps into the array or object that `peek` has found.
    virtual Result<void> enter() = 0;

    /// Moves to the next element; false at the end, however often it is asked.
    virtual Result<bool> next_element() = 0;
    /// Fails when elements are left.
    virtual Result<void> leave_array() = 0;

    /// Takes the next member's name, good until the source is next used; nothing at the end.
    virtual Result<std::optional<std::string_view>> next_key() = 0;
    /// Moves from a member's name to its value.
    virtual Result<void> begin_member_value() = 0;
    virtual void leave_object() = 0;

    /// `message` with the cursor's position, if the source has positions.
    [[nodiscard]] virtual std::unexpected<Error> error(std::string_view message) const = 0;
};

}  // namespace kvaro::json
