#include "shell/gtk/schemes.h"

#include "context/assets.h"
#include "context/origin.h"
#include "context/page_policy.h"
#include "platform/files.h"
#include "shell/gtk/main_thread.h"
#include "shell/gtk/object.h"
#include "shell/plugins/scope.h"

namespace kvaro {
namespace {

using Loader = Result<Asset> (*)(const AppContext&, const std::string& path);

Result<Asset> load_embedded(const AppContext& context, const std::string& path) {
    return with_page_policy(TRY(context.assets.serve(path)));
}

Result<Asset> load_local(const AppContext& context, const std::string& encoded_path) {
    const GText decoded(g_uri_unescape_string(encoded_path.c_str(), nullptr));
    const std::string path = decoded ? decoded.get() : "";
    // Reading a device or a pipe might never end.
    if (!platform::is_file(path) || !Scope(context.config.security.asset_scope).allows(path))
        return fail("asset not found: {}", encoded_path);
    std::string bytes = TRY(platform::read_file(path));
    std::string media_type = media_type_of(path, bytes);
    return Asset{std::move(bytes), std::move(media_type)};
}

/// Loads that need no permission to read, such as that of an image, name no origin; see add_scheme for those.
bool is_from_own_page(WebKitURISchemeRequest* request) {
    SoupMessageHeaders* const headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* const origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
    return !origin || origin == page_origin;
}

GObjectPtr<GInputStream> to_stream(std::string content) {
    auto kept = std::make_unique<std::string>(std::move(content));
    const std::string_view data = *kept;
    const auto release = [](void* text) { std::default_delete<std::string>()(static_cast<std::string*>(text)); };
    const Owned<GBytes, g_bytes_unref> bytes(
        g_bytes_new_with_free_func(data.data(), data.size(), release, kept.release()));
    return GObjectPtr<GInputStream>(g_memory_input_stream_new_from_bytes(bytes.get()));
}

void refuse(WebKitURISchemeRequest* request, const std::string& reason) {
    const Owned<GError, g_error_free> error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, reason.c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

void answer(WebKitURISchemeRequest* request, Result<Asset> asset) {
    if (!asset)
        return refuse(request, asset.error().text);

    const gint64 size = std::ssize(asset->bytes);
    const GObjectPtr<WebKitURISchemeResponse> response(
        webkit_uri_scheme_response_new(to_stream(std::move(asset->bytes)).get(), size));
    webkit_uri_scheme_response_set_content_type(response.get(), asset->media_type.c_str());

    SoupMessageHeaders* const headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", asset->media_type.c_str());
    soup_message_headers_append(headers, "Access-Control-Allow-Origin", page_origin.data());
    if (!asset->content_security_policy.empty())
        soup_message_headers_append(headers, "Content-Security-Policy", asset->content_security_policy.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

template <Loader load>
void serve(WebKitURISchemeRequest* request, void* data) {
    if (!is_from_own_page(request))
        return refuse(request, "Not allowed");

    auto& backend = *static_cast<Backend*>(data);
    std::string path = webkit_uri_scheme_request_get_path(request);
    backend.app().tasks().spawn([&backend, path = std::move(path), request = retain(request)]() mutable {
        post_to_main_thread([request = std::move(request), asset = load(backend.context(), path)]() mutable {
            answer(request.get(), std::move(asset));
        });
    });
}

void add_scheme(WebKitWebContext* context, const char* scheme, WebKitURISchemeRequestCallback handler,
                Backend& backend) {
    webkit_web_context_register_uri_scheme(context, scheme, handler, &backend, nullptr);
    WebKitSecurityManager* const security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    // Only a page under a local scheme may load from one. Display isolation would also keep our page from the files.
    webkit_security_manager_register_uri_scheme_as_local(security, scheme);
}

}  // namespace

void serve_schemes(WebKitWebView* view, Backend& backend) {
    WebKitWebContext* const context = webkit_web_view_get_context(view);
    add_scheme(context, page_scheme.data(), serve<load_embedded>, backend);
    add_scheme(context, asset_scheme.data(), serve<load_local>, backend);
}

}  // namespace kvaro
