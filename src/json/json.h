#pragma once

#include <string>
#include <string_view>

#include "json/reader.h"
#include "json/text_source.h"
#include "json/value.h"
#include "json/value_source.h"
#include "json/writer.h"

// T is a record with a field table (see field.h), a Json, a string, a boolean, a number, or an optional, vector or
// map of these.

namespace kvaro::json {

/// Reads the whole text straight into a T, without building a tree first.
template <class T = Json>
Result<T> parse(std::string_view text) {
    TextSource source(text);
    T target{};
    TRY(read(source, target));
    TRY(source.finish());
    return target;
}

/// As parse, for a text that comes in pieces, which are read as they come.
template <class T = Json>
Result<T> parse_in_pieces(NextPiece next_piece) {
    TextSource source(std::move(next_piece));
    T target{};
    TRY(read(source, target));
    TRY(source.finish());
    return target;
}

template <class T>
Result<T> from_value(const Json& value) {
    ValueSource source(value);
    T target{};
    TRY(read(source, target));
    return target;
}

template <class T>
std::string to_text(const T& value, Layout layout = Layout::Compact) {
    Writer writer(layout);
    writer.write(value);
    return std::move(writer).finish();
}

/// For files that people may open: two spaces a level, and no line feed at the end.
template <class T>
std::string to_pretty_text(const T& value) {
    return to_text(value, Layout::Pretty);
}

}  // namespace kvaro::json
