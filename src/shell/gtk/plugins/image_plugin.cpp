/*
 * Turns encoded images or raw RGBA pixels into pixbufs in the resource table, and reads their
 * pixels and size back by resource id. Base64 text and file paths meet in `decode`, which adds an
 * alpha channel; raw pixels must already have one. Both routes end in `keep`, so what gets an id
 * has four bytes a pixel, as `rgba` expects.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "base/utils.h"
#include "platform/files.h"
#include "shell/gtk/object.h"
#include "shell/gtk/plugins/geometry.h"
#include "shell/gtk/plugins/plugins.h"
#include "shell/plugins/resources.h"

// An image is a GdkPixbuf with alpha that never changes. Unlike a widget it may be used on any thread, which keeps
// decoding away from the window.

namespace kvaro {
namespace {

constexpr int bytes_per_pixel = 4;

Result<ResourceId> keep(ResourceTable& resources, GObjectPtr<GdkPixbuf> image) {
    // Both callers pass the pixbuf on unchecked, so a null one is caught here, before it could get
    // an id.
    if (!image)
        return fail("The image is too large");
    return resources.add(std::shared_ptr<GdkPixbuf>(std::move(image)));
}

Result<ResourceId> decode(ResourceTable& resources, const std::string& bytes) {
    // The stream borrows `bytes` without copying, so the string must outlive it.
    const GObjectPtr<GInputStream> stream(
        g_memory_input_stream_new_from_data(bytes.data(), std::ssize(bytes), nullptr));
    GError* error = nullptr;
    const GObjectPtr<GdkPixbuf> image(gdk_pixbuf_new_from_stream(stream.get(), nullptr, &error));
    if (!image)
        return fail("Failed to read image: {}", fail_with(error).error());
    // With `false` no colour is made transparent and the three zeros go unused. Alpha that is
    // already there is kept.
    return keep(resources, GObjectPtr<GdkPixbuf>(gdk_pixbuf_add_alpha(image.get(), false, 0, 0, 0)));
}

Result<ResourceId> from_bytes(ResourceTable& resources, const std::string& base64) {
    const std::string bytes = TRY(base64_decode(base64));
    return decode(resources, bytes);
}

Result<ResourceId> from_path(ResourceTable& resources, const std::string& path) {
    const std::string bytes = TRY(platform::read_file(path), "Failed to read image: {}");
    return decode(resources, bytes);
}

Result<ResourceId> from_pixels(ResourceTable& resources, const std::string& base64, uint16_t width, uint16_t height) {
    const std::string pixels = TRY(base64_decode(base64));
    // An image of 2 by 3 pixels needs 2 * 3 * 4 = 24 bytes. Widening `width` first keeps the
    // product out of `int`, which 65535 by 65535 would overflow. The empty case is refused apart,
    // since a width of zero would match it.
    if (pixels.empty() || pixels.size() != size_t{width} * height * bytes_per_pixel)
        return fail("{} bytes are not an image of {} by {} pixels", pixels.size(), width, height);
    // This copies the pixels, and the pixbuf holds on to the copy after `pixels` is gone.
    const Owned<GBytes, g_bytes_unref> bytes(g_bytes_new(pixels.data(), pixels.size()));
    return keep(resources, GObjectPtr<GdkPixbuf>(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, true, 8,
                                                                           width, height, width * bytes_per_pixel)));
}

/// With four bytes a pixel, rows have no padding.
Result<std::string> rgba(ResourceTable& resources, ResourceId rid) {
    const auto image = TRY(resources.get<GdkPixbuf>(rid));
    return base64_encode(
        {reinterpret_cast<const char*>(gdk_pixbuf_read_pixels(image.get())), gdk_pixbuf_get_byte_length(image.get())});
}

Result<Size> image_size(ResourceTable& resources, ResourceId rid) {
    const auto image = TRY(resources.get<GdkPixbuf>(rid));
    return Size{gdk_pixbuf_get_width(image.get()), gdk_pixbuf_get_height(image.get())};
}

}  // namespace

void add_image_plugin(Dispatcher& commands) {
    commands.async("plugin:image|from_bytes", from_bytes, {"bytes"});
    commands.async("plugin:image|from_path", from_path, {"path"});
    commands.async("plugin:image|new", from_pixels, {"rgba", "width", "height"});
    commands.async("plugin:image|rgba", rgba, {"rid"});
    commands.async("plugin:image|size", image_size, {"rid"});
}

}  // namespace kvaro
