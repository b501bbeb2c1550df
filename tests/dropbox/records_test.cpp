/*
 * Reads Dropbox's JSON records from text and compares what comes back, or the error, with the text
 * expected, for records given both as objects and as arrays of their fields in order.
 */
#include "dropbox/records.h"

#include <gtest/gtest.h>

#include "support/record_cases.h"

namespace kvaro {
namespace {

using testing::expect_records;

TEST(DropboxRecords, Tokens) {
    expect_records<DropboxTokenResponse>({
        {R"({"access_token":"a","token_type":"t","expires_in":14400,"refresh_token":"r"})"},
        {R"(["a",null,null])", "invalid length 3, expected struct DropboxTokenResponse with 4 elements"},
    });
}

TEST(DropboxRecords, Folders) {
    // An array may leave out has_more and cursor, which become false and null. entries has no
    // default, so an object without it fails.
    expect_records<ListFolderResponse>({
        {R"({"entries":[{".tag":"folder","name":"A","path_lower":"/a"}],"has_more":true,"cursor":"c"})"},
        {"[[]]", R"({"entries":[],"has_more":false,"cursor":null})"},
        {R"({"has_more":true})", "missing field `entries`"},
        {R"({"entries":[{"tag":"file"}]})", "missing field `.tag`"},
    });
    expect_records<Wrap>({
        {R"({"metadata":{"name":"A","path_lower":"/a"}})"},
        {"[]", "invalid length 0, expected struct Wrap with 1 element"},
        {R"([["A"]])", "invalid length 1, expected struct Meta with 2 elements"},
    });
}

TEST(DropboxRecords, Accounts) {
    // The array may stop before email, which becomes null, but not before name; the message still
    // counts all three fields.
    expect_records<DropboxRpcCurrentAccount>({
        {R"(["i",[]])",
         R"({"account_id":"i","name":{"display_name":null,"familiar_name":null,"given_name":null,"surname":null},)"
         R"("email":null})"},
        {R"(["i"])", "invalid length 1, expected struct DropboxRpcCurrentAccount with 3 elements"},
    });
    EXPECT_EQ(json::to_text(DropboxAccountInfo{"i", "e", "d"}), R"({"account_id":"i","email":"e","display_name":"d"})");
}

}  // namespace
}  // namespace kvaro
