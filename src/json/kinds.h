#pragma once

#include <concepts>
#include <optional>
#include <string>

// The kinds of C++ type that have a JSON form.

namespace kvaro::json {

template <class T>
concept Record = requires { T::fields(); };

template <class T>
concept Optional = std::same_as<T, std::optional<typename T::value_type>>;

template <class T>
concept Integer = std::integral<T> && !std::same_as<T, bool>;

template <class T>
concept Map = std::same_as<typename T::key_type, std::string> && requires { typename T::mapped_type; };

template <class T>
concept List = !std::same_as<T, std::string> && requires(T list) { list.emplace_back(); };

/// An enumeration that is written as a string.
template <class T>
concept Named = requires(T value) { json_name(value); };

}  // namespace kvaro::json
