#include "context/config.h"

#include "app/identity.h"

namespace kvaro {

Config built_in_config() {
    const std::string name(product_name);
    const std::string version(product_version);
    const Json deep_link = Json::Object{{"desktop", Json::Object{{"schemes", Json::Array{"kvaro"}}}}};
    return {
        .product_name = name,
        .version = version,
        .identifier = std::string(product_identifier),
        .main_window = {.label = std::string(main_window_label),
                        .title = name,
                        .width = 1200,
                        .height = 800,
                        .min_width = 720,
                        .min_height = 480},
        .build = {.dev_url = "http://localhost:1420/", .frontend_dist = "../dist"},
        .bundle =
            {
                .active = true,
                .type = "MSI",
                .icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                          "icons/icon.ico"},
                .webview_install_mode = "download the bootstrapper and run it silently",
                .windows =
                    {
                        .company_name = "orrinvale",
                        .file_description = name,
                        .product_name = name,
                        .version = version,
                        .numeric_version = version + ".0",
                        .code_page = 1200,
                        .common_controls_version = "6.0.0.0",
                    },
            },
        .plugins = Json::Object{{"deep-link", deep_link}},
        .security = {.asset_scope = {"**"}},
    };
}

PackageInfo built_in_package_info() {
    return {
        .name = std::string(product_name),
        .version = std::string(product_version),
        .authors = "Orrinvale",
        .description = "Kvaro - AI-powered note taking",
        .package_name = std::string(product_name),
    };
}

}  // namespace kvaro
