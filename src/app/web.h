#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "json/json.h"
#include "platform/http.h"

// What all calls to web services have in common:
//
//     constexpr WebFailureTexts texts{"Notes request failed: {}", "Notes error ({}): {}"};
//     return fetch_record<Note>({.url = with_query(url, {{"id", id}}), .headers = {bearer(token)}}, texts,
//                               "Failed to parse note: {}");

namespace kvaro {

using platform::HttpHeader;
using platform::HttpMethod;
using platform::HttpRequest;
using platform::HttpResponse;

using FormFields = std::vector<std::pair<std::string, std::string>>;

HttpHeader bearer(std::string_view token);

/// An id, percent-encoded for the path of a URL. Fails for one that would name the parent instead: "", "." or "..".
Result<std::string> path_segment(std::string_view id);

/// `url`, a question mark and the fields, form-encoded and in their order.
std::string with_query(std::string_view url, const FormFields& fields);

/// A POST of the fields as application/x-www-form-urlencoded.
HttpRequest form_request(std::string url, const FormFields& fields);

HttpRequest json_request(HttpMethod method, std::string url, std::string_view token, const Json& body);

/// How a service's failures are worded.
struct WebFailureTexts {
    /// No answer came. Takes the cause.
    fmt::format_string<const std::string&> unsent;
    /// The status is outside 2xx. Takes the status and the body, which is empty if unreadable; "{1}" is the body alone.
    fmt::format_string<const int&, const std::string&> refused;
};

/// Gives a 2xx answer with its body unread.
Result<HttpResponse> fetch(HttpRequest request, const WebFailureTexts& texts);

/// Reads the body as JSON. A body that is cut short or is no Record fails with "error decoding response body".
template <class Record>
Result<Record> read_record(HttpResponse& response) {
    const auto body = TRY(response.read_body());
    return TRY(json::parse<Record>(body), "error decoding response body: {}");
}

/// `unreadable` words a 2xx answer that is cut short or is no Record, and takes the cause.
template <class Record>
Result<Record> fetch_record(HttpRequest request, const WebFailureTexts& texts,
                            fmt::format_string<const std::string&> unreadable) {
    auto response = TRY(fetch(std::move(request), texts));
    return TRY(read_record<Record>(response), unreadable);
}

}  // namespace kvaro
