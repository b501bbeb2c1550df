#pragma once

#include <string>
#include <vector>

namespace kvaro::testing {

struct ZipItem {
    std::string name;
    std::string content;
    /// With the kind's bits: 0120777 makes a link to `content`.
    unsigned mode = 0100644;
};

/// The bytes of an archive. Names are stored as given, however wicked, and content uncompressed.
std::string make_zip(const std::vector<ZipItem>& items);

}  // namespace kvaro::testing
