#include "context/page_policy.h"

#include "base/ids.h"
#include "base/utils.h"

namespace kvaro {
namespace {

constexpr size_t nonce_size = 16;
constexpr std::string_view nonce_slot = R"(<meta name="style-nonce" content="")";

}  // namespace

std::string page_policy(std::string_view style_nonce) {
    // Style attributes need no exception: the page sets styles through the DOM, which no policy governs. Each directive
    // left out falls back to `default-src`, except the last three, which therefore name their own. Of the web's
    // images, only Google accounts' pictures are shown.
    return fmt::format(
        "default-src 'none'; script-src 'self'; style-src 'self' 'nonce-{}'; "
        "img-src 'self' asset: data: https://*.googleusercontent.com; font-src 'self'; base-uri 'none'; "
        "form-action 'none'; frame-ancestors 'none'",
        style_nonce);
}

Asset with_page_policy(Asset file) {
    const std::string nonce = base64_encode(random_bytes(nonce_size));
    if (file.media_type == "text/html") {
        // Between the quotes of the empty value.
        if (const size_t slot = file.bytes.find(nonce_slot); slot != std::string::npos)
            file.bytes.insert(slot + nonce_slot.size() - 1, nonce);
    }
    file.content_security_policy = page_policy(nonce);
    return file;
}

}  // namespace kvaro
