/*
 * Draws a hundred UUIDs and checks their form and that none repeats.
 */
#include "base/ids.h"

#include <set>

#include <gmock/gmock.h>

namespace kvaro {
namespace {

TEST(Ids, UuidsAreVersion4AndDistinct) {
    std::set<std::string> seen;
    for (int round = 0; round < 100; ++round) {
        const std::string uuid = random_uuid();
        // The third group begins with the version, 4, and the fourth with 8, 9, a or b, the
        // variant.
        ASSERT_THAT(uuid,
                    ::testing::MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
        ASSERT_TRUE(seen.insert(uuid).second);
    }
}

}  // namespace
}  // namespace kvaro
