/*
 * Serves a Json tree through the Source interface without copying it, so the tree has to outlive
 * the source and stay unchanged while it is read.
 */
#pragma once

#include <vector>

#include "json/source.h"
#include "json/value.h"

namespace kvaro::json {

/// A value that is already parsed, such as a command's arguments. Errors carry no position.
class ValueSource final : public Source {
public:
    explicit ValueSource(const Json& value) : ahead_(&value) {}

    Result<Kind> peek() override;
    Result<Scalar> take_scalar() override;
    // Nothing has to be passed, since next_element and next_key move ahead_ on from their own
    // cursor.
    Result<void> skip() override { return {}; }
    Result<void> enter() override;
    Result<bool> next_element() override;
    Result<void> leave_array() override;
    Result<std::optional<std::string_view>> next_key() override;
    // next_key has already set ahead_ to the value.
    Result<void> begin_member_value() override { return {}; }
    void leave_object() override { objects_.pop_back(); }
    std::unexpected<Error> error(std::string_view message) const override { return fail("{}", message); }

private:
    template <class Container>
    struct Cursor {
        const Container* container;
        // Starts from `container`, which therefore has to be declared first.
        typename Container::const_iterator next = container->begin();

        bool at_end() const { return next == container->end(); }
    };

    const Json* ahead_;
    std::vector<Cursor<Json::Array>> arrays_;
    std::vector<Cursor<Json::Object>> objects_;
};

}  // namespace kvaro::json
