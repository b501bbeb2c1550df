/*
 * Checks two ways of shortening output to a head and a tail with a marker between them:
 * HeadAndTail, which is fed piece by piece, and bound_output, which cuts a finished text by line
 * and as a whole.
 */
#include "base/bounded_output.h"

#include <vector>

#include <gtest/gtest.h>

namespace kvaro {
namespace {

TEST(HeadAndTail, KeepsBothEndsOfWhatCameInWholeCharacters) {
    struct Case {
        std::vector<std::string_view> pieces;
        std::string_view kept;
    };
    // With 4 bytes for each end, 8 bytes stay whole and a ninth brings in the marker. "abcé" and
    // ten digits make 15 bytes: the head stops at "abc" because "é" would end at byte 5, the tail
    // is "6789", and 8 are left out.
    const Case cases[] = {
        {{"ab", "cd", "efgh"}, "abcdefgh"},
        {{"ab", "cdef", "ghij"}, "abcd\n[… 2 bytes left out]\nghij"},
        {{"abcd", "x", "efgh"}, "abcd\n[… 1 byte left out]\nefgh"},
        {{"abcdefghijklmnopqrstuvwxyz"}, "abcd\n[… 18 bytes left out]\nwxyz"},
        {{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"}, "abcd\n[… 4 bytes left out]\nijkl"},
        // A character that a cut goes through goes whole, at either end.
        {{"abcé", "0123456789"}, "abc\n[… 8 bytes left out]\n6789"},
        {{"abcd", "0123456", "é€"}, "abcd\n[… 9 bytes left out]\n€"},
    };
    for (const auto& [pieces, kept] : cases) {
        HeadAndTail text(4);
        for (const std::string_view piece : pieces)
            text.append(piece);
        EXPECT_EQ(text.text(), kept) << pieces.size();
    }
}

TEST(HeadAndTail, CutsStoredOutputAsItWouldHaveBeenKept) {
    const std::string cut_already = std::string(3, 'c') + left_out_marker(123'456'789'012);
    // The line of 50 keeps 3 and loses 47. The line that already ends in a marker is not cut
    // again, and line ends stay as they were.
    EXPECT_EQ(bound_output("ab\n" + std::string(50, 'c') + "\r\n" + cut_already + "\n\nij", 3, 100),
              "ab\nccc[… 47 bytes left out]\r\n" + cut_already + "\n\nij");
    const std::string endless(10'000, 'x');
    const std::string kept = bound_output(endless + "\nlast", 100, 1000);
    EXPECT_EQ(kept, std::string(100, 'x') + "[… 9900 bytes left out]\nlast");
    const std::string many = bound_output(std::string(100'000, '\n') + "last", 100, 1000);
    // The whole is 100,004 bytes. Keeping 1000 at each end leaves out 98,004, and the tail is 996
    // line ends plus the 4 bytes of "last".
    EXPECT_EQ(many, std::string(1000, '\n') + "\n[… 98004 bytes left out]\n" + std::string(996, '\n') + "last");
}

}  // namespace
}  // namespace kvaro
