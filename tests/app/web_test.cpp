/*
 * Sends a form and a JSON request to a local fake server, then checks both the results made from
 * its answers and the headers and bodies it recorded, in the order they were sent.
 */
#include "app/web.h"

#include "support/fake_server.h"
#include "support/matchers.h"

namespace kvaro::testing {
namespace {

TEST(Web, BodiesTravelWithTheirContentType) {
    // "{1}" picks the second format argument, which is the body of the refusal here.
    constexpr WebFailureTexts texts{"Unsent: {}", "Refused: {1}"};
    FakeServer server;
    server.on("POST", "/", FakeServer::Response{.status = 400, .body = "no"});
    server.on("PATCH", "/", FakeServer::json(7));

    EXPECT_THAT(fetch(form_request(server.url("/"), {{"b c", "ä&=+"}, {"a", ""}}), texts), FailsWith("Refused: no"));
    const auto patch = json_request(HttpMethod::Patch, server.url("/"), "t", Json::Object{{"a", true}});
    EXPECT_THAT(fetch_record<Json>(patch, texts, "Unreadable: {}"), IsOkWith(Json(7)));

    const auto seen = server.requests();
    EXPECT_EQ(seen.at(0).header("Content-Type"), "application/x-www-form-urlencoded");
    // A space becomes "+", so a real "+" must go as %2B. The two UTF-8 bytes of "ä" are escaped
    // one by one, and an empty value keeps its "=".
    EXPECT_EQ(seen.at(0).body, "b+c=%C3%A4%26%3D%2B&a=");
    EXPECT_EQ(seen.at(1).header("Content-Type"), "application/json");
    EXPECT_EQ(seen.at(1).header("Authorization"), "Bearer t");
    EXPECT_EQ(seen.at(1).body, R"({"a":true})");
}

}  // namespace
}  // namespace kvaro::testing
