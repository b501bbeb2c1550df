/*
 * Plain integer pairs, each with a `fields()` tuple that ties the JSON key names to the members
 * holding the values.
 */
#pragma once

#include "json/field.h"

namespace kvaro {

struct Position {
    int x = 0;
    int y = 0;

    static constexpr auto fields() { return std::tuple{Field{"x", &Position::x}, Field{"y", &Position::y}}; }
};

struct Size {
    int width = 0;
    int height = 0;

    static constexpr auto fields() { return std::tuple{Field{"width", &Size::width}, Field{"height", &Size::height}}; }
};

}  // namespace kvaro
