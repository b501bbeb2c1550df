#pragma once

#include <string_view>
#include <tuple>

// A record names each of its keys once, in a table that drives both reading and writing:
//
//     struct Reminder {
//         std::string method;
//         std::optional<std::string> html_link;
//         int32_t minutes = 10;
//
//         static constexpr std::string_view record_name = "Reminder";  // For messages; only a reader needs it.
//         static constexpr auto fields() {
//             return std::tuple{
//                 Field{"method", &Reminder::method},
//                 Field{"html_link", &Reminder::html_link, Omitted}.read_as("htmlLink"),
//                 Field{"minutes", &Reminder::minutes, Defaulted},
//             };
//         }
//     };
//
// A record is read from an object, or from an array of its values in the table's order. Without flags a key is
// required, except that a std::optional may be null or missing from an object and is written as null when absent.

namespace kvaro {

enum FieldFlags : unsigned {
    /// An absent std::optional is left out when writing.
    Omitted = 1U << 0,
    /// When the key is missing, or the array ends before it, the member keeps its initial value.
    Defaulted = 1U << 1,
};

template <class Record, class Member>
struct Field {
    constexpr Field(std::string_view name, Member Record::* pointer, unsigned options = 0)
        : key(name), read_key(name), member(pointer), flags(options) {}

    /// For a record that arrives under other keys than it is passed on with.
    constexpr Field read_as(std::string_view other_key) const {
        Field renamed = *this;
        renamed.read_key = other_key;
        return renamed;
    }

    std::string_view key;
    std::string_view read_key;
    Member Record::* member;
    unsigned flags;
};

}  // namespace kvaro
