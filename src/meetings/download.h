#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "base/function_ref.h"
#include "base/result.h"
#include "json/field.h"
#include "platform/http.h"

namespace kvaro {

struct DownloadProgress {
    std::uint64_t downloaded = 0;
    /// Absent when the server announced no length.
    std::optional<std::uint64_t> total;

    static constexpr auto fields() {
        return std::tuple{Field{"downloaded", &DownloadProgress::downloaded}, Field{"total", &DownloadProgress::total}};
    }
};

/// Hands the body to `store` piece by piece, with a report every half megabyte and at the announced length.
Result<DownloadProgress> receive_download(platform::HttpResponse& response,
                                          FunctionRef<Result<void>(std::string_view)> store,
                                          FunctionRef<void(const DownloadProgress&)> report);

}  // namespace kvaro
