#pragma once

#include <ostream>
#include <string>
#include <type_traits>
#include <utility>

#include <gmock/gmock.h>

#include "base/result.h"
#include "json/json.h"
#include "support/failure.h"

namespace kvaro {

inline void PrintTo(const Error& error, std::ostream* out) {
    *out << "error " << ::testing::PrintToString(error.text);
}

inline void PrintTo(const Json& value, std::ostream* out) {
    *out << json::to_text(value);
}

template <class T>
void PrintTo(const Result<T>& result, std::ostream* out) {
    if (!result)
        PrintTo(result.error(), out);
    else if constexpr (std::is_void_v<T>)
        *out << "ok";
    else
        *out << "ok " << ::testing::PrintToString(*result);
}

namespace testing {

MATCHER(IsOk, negation ? "fails" : "is ok") {
    return arg.has_value();
}

/// Takes a value or a matcher for it.
MATCHER_P(IsOkWith, value,
          (negation ? "is not ok with a value that " : "is ok with a value that ") +
              ::testing::DescribeMatcher<const typename std::remove_cvref_t<arg_type>::value_type&>(value)) {
    return arg.has_value() && ::testing::ExplainMatchResult(value, *arg, result_listener);
}

/// Takes the whole text of the error or a matcher for it.
MATCHER_P(FailsWith, text,
          (negation ? "does not fail with a text that " : "fails with a text that ") +
              ::testing::DescribeMatcher<const std::string&>(text)) {
    return !arg.has_value() && ::testing::ExplainMatchResult(text, arg.error().text, result_listener);
}

template <class T>
T value_or_abandon(Result<T> result, const char* expression, const char* file, int line) {
    if (!result)
        abandon_test(std::string(expression) + " failed: " + result.error().text, file, line);
    return detail::take_value(std::move(result));
}

}  // namespace testing
}  // namespace kvaro

/// Gives the value of a Result, or ends the test as failed. Works in helpers and fixtures too.
#define MUST(...) ::kvaro::testing::value_or_abandon((__VA_ARGS__), #__VA_ARGS__, __FILE__, __LINE__)
