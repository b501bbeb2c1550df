#include "context/origin.h"

namespace kvaro {

bool is_local_url(std::string_view url) {
    const size_t origin_end = url.find_first_of("/?#", page_origin.size());
    return url.substr(0, origin_end) == page_origin;
}

}  // namespace kvaro
