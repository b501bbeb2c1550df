/*
 * Pulls an HTTP body in pieces, storing each one before counting it. A failed read or store ends
 * the download with that error.
 */
#include "meetings/download.h"

namespace kvaro {

Result<DownloadProgress> receive_download(platform::HttpResponse& response,
                                          FunctionRef<Result<void>(std::string_view)> store,
                                          FunctionRef<void(const DownloadProgress&)> report) {
    constexpr std::uint64_t report_step = 500'000;

    DownloadProgress progress{.total = response.content_length()};
    std::uint64_t reported = 0;
    while (true) {
        const auto piece = TRY(response.read_some(), "Download stream error: {}");
        if (piece.empty())
            return progress;
        TRY(store(piece));
        progress.downloaded += piece.size();
        // Without an announced length only the step counts: 700,000 bytes in pieces of 100,000
        // give one report, at 500,000.
        if (progress.downloaded - reported >= report_step ||
            (progress.total && progress.downloaded >= *progress.total)) {
            reported = progress.downloaded;
            report(progress);
        }
    }
}

}  // namespace kvaro
