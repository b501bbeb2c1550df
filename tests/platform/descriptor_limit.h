#pragma once

#include <algorithm>

#include <sys/resource.h>

namespace kvaro::testing {

/// Lowers the soft limit on open descriptors while it lives.
class DescriptorLimit {
public:
    explicit DescriptorLimit(rlim_t limit) {
        ::getrlimit(RLIMIT_NOFILE, &usual_);
        const rlimit lowered{std::min(limit, usual_.rlim_cur), usual_.rlim_max};
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &usual_); }
    DescriptorLimit(const DescriptorLimit&) = delete;
    DescriptorLimit& operator=(const DescriptorLimit&) = delete;

private:
    rlimit usual_{};
};

}  // namespace kvaro::testing
