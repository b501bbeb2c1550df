# `cmake --install`, and the Debian package that `cpack` makes of it.

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# Kvaro finds schtasks and its resources beside its executable, and only Kvaro belongs on PATH.
install(TARGETS kvaro schtasks DESTINATION lib/kvaro)
get_target_property(archives shipped_content ARCHIVES)
install(FILES ${archives} DESTINATION lib/kvaro/resources)

set(staging ${PROJECT_BINARY_DIR}/install)
file(MAKE_DIRECTORY ${staging})
file(CREATE_LINK ../lib/kvaro/kvaro ${staging}/kvaro SYMBOLIC)
install(FILES ${staging}/kvaro DESTINATION bin)

set(icons share/icons/hicolor)
install(FILES resources/icons/kvaro.svg DESTINATION ${icons}/scalable/apps)
foreach(size 16 24 32 48 64 128 256)
    install(FILES resources/icons/kvaro-${size}.png DESTINATION ${icons}/${size}x${size}/apps RENAME kvaro.png)
endforeach()

install(CODE "set(ENTRY [[${PROJECT_SOURCE_DIR}/resources/com.orrinvale.kvaro.desktop]])")
install(CODE "set(STAGING [[${staging}]])")
install(SCRIPT cmake/InstallDesktopEntry.cmake)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kvaro)
set(CPACK_PACKAGE_CONTACT "The Kvaro developers <kvaro@orrinvale.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Note-taking assistant for the desktop")
set(CPACK_PACKAGE_DESCRIPTION "Keeps Markdown notes in vaults, with a chat agent that works on them, a calendar,
meeting transcripts and scheduled scripts.")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)
# Staged through DESTDIR, so that the desktop entry sees the prefix that the package will have.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Signing in anywhere takes a browser opened by xdg-open, and a TLS peer that can be verified.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ca-certificates, xdg-utils")
# Each of these serves one feature, and the rest works without it.
string(JOIN ", " CPACK_DEBIAN_PACKAGE_RECOMMENDS
    git                                                                           # Vaults kept in git
    curl python3                                                                  # Set-up scripts and the agent's
    "xterm | x-terminal-emulator"                                                 # Showing the set-up scripts
    "cron | cron-daemon"                                                          # Schedules
    "pulseaudio | pipewire-pulse"                                                 # Recording meetings
    "chromium | google-chrome-stable | microsoft-edge-stable | brave-browser"     # The meeting bots
    fonts-noto-color-emoji                                                        # The agents' avatars
    desktop-file-utils hicolor-icon-theme)                                        # kvaro:// links and the icon
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "npm, powershell")
include(CPack)
