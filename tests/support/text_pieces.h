#pragma once

#include <algorithm>
#include <numeric>
#include <string_view>
#include <vector>

#include "json/text_source.h"

namespace kvaro::testing {

/// Gives `text`, which must outlive what reads it, in pieces of `length` bytes.
inline json::NextPiece pieces_of(std::string_view text, size_t length) {
    return [text, length, offset = size_t{0}]() mutable {
        const std::string_view piece = text.substr(std::min(offset, text.size()), length);
        offset += length;
        return piece;
    };
}

/// The lengths of piece to read a text in: every one, or a few for a text too long for that.
inline std::vector<size_t> piece_lengths(std::string_view text) {
    if (text.size() > 1000)
        return {1, 7, 4096};
    std::vector<size_t> lengths(text.size());
    std::iota(lengths.begin(), lengths.end(), 1);
    return lengths;
}

}  // namespace kvaro::testing
