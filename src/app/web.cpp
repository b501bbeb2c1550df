/*
 * Builds requests for web services and turns their failures into worded errors. The helpers encode
 * fields, ids and tokens into an HttpRequest; fetch() sends it and passes on a successful
 * response, or fails with the caller's texts.
 */
#include "app/web.h"

#include "base/text.h"
#include "base/utils.h"

namespace kvaro {
namespace {

/// Form encoding differs from percent-encoding in just these three characters.
std::string form_encode(std::string_view text) {
    // For example, `a b*` is percent-encoded as `a%20b%2A` and becomes `a+b*`.
    return replace_all(replace_all(replace_all(percent_encode(text), "%20", "+"), "%2A", "*"), "~", "%7E");
}

std::string form_encode(const FormFields& fields) {
    std::vector<std::string> pairs;
    for (const auto& [name, value] : fields)
        pairs.push_back(form_encode(name) + '=' + form_encode(value));
    return join(pairs, "&");
}

}  // namespace

HttpHeader bearer(std::string_view token) {
    return {"Authorization", fmt::format("Bearer {}", token)};
}

Result<std::string> path_segment(std::string_view id) {
    // Percent-encoding leaves dots as they are, so these ids have to be refused instead.
    if (id.empty() || id == "." || id == "..")
        return fail("invalid id");
    return percent_encode(id);
}

std::string with_query(std::string_view url, const FormFields& fields) {
    // The question mark is added unconditionally, so `url` must not have a query yet.
    return fmt::format("{}?{}", url, form_encode(fields));
}

HttpRequest form_request(std::string url, const FormFields& fields) {
    return {.method = HttpMethod::Post,
            .url = std::move(url),
            .headers = {{"Content-Type", "application/x-www-form-urlencoded"}},
            .body = form_encode(fields)};
}

HttpRequest json_request(HttpMethod method, std::string url, std::string_view token, const Json& body) {
    return {.method = method,
            .url = std::move(url),
            .headers = {bearer(token), {"Content-Type", "application/json"}},
            .body = json::to_text(body)};
}

Result<HttpResponse> fetch(HttpRequest request, const WebFailureTexts& texts) {
    auto response = TRY(platform::send(std::move(request)), texts.unsent);
    if (response.is_success())
        return response;
    const int status = response.status();
    // An unreadable body must not hide the status. With "Notes error ({}): {}", a 404 whose body
    // is "gone" reads "Notes error (404): gone".
    const std::string body = response.read_text().value_or("");
    return fail(texts.refused, status, body);
}

}  // namespace kvaro
