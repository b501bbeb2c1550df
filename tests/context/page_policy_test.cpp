/*
 * Serves the entry page twice through with_page_policy and checks that the nonce in its
 * Content-Security-Policy also stands in the page, and that the second serving gets another nonce.
 */
#include "context/page_policy.h"

#include "context/app_context.h"
#include "support/matchers.h"

namespace kvaro::testing {
namespace {

using ::testing::HasSubstr;

// Expects a policy that holds a nonce: 'nonce-ab' gives ab, the text up to the next quote.
std::string nonce_of(std::string_view policy) {
    const std::string_view start = "'nonce-";
    const size_t from = policy.find(start) + start.size();
    return std::string(policy.substr(from, policy.find('\'', from) - from));
}

TEST(PagePolicy, GivesTheBuiltEntryPageTheNonceOfItsPolicy) {
    const AppContext context = generate_app_context();
    const Asset first = with_page_policy(MUST(context.assets.serve("/")));
    const Asset second = with_page_policy(MUST(context.assets.serve("/")));

    const std::string nonce = nonce_of(first.content_security_policy);
    EXPECT_EQ(nonce.size(), 24) << first.content_security_policy;
    EXPECT_THAT(first.bytes, HasSubstr(R"(<meta name="style-nonce" content=")" + nonce + '"'));
    EXPECT_NE(nonce_of(second.content_security_policy), nonce);
}

}  // namespace
}  // namespace kvaro::testing
