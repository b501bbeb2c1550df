#include "platform/folders.h"

#include <cstdlib>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/text.h"
#include "platform/files.h"
#include "platform/linux/descriptor.h"
#include "platform/linux/os_error.h"
#include "platform/paths.h"

namespace kvaro::platform {
namespace {

/// A relative folder would change its meaning in every child, so it counts as unset.
std::optional<std::string> folder_variable(const std::string& name) {
    auto value = environment_variable(name);
    return value && is_absolute(*value) ? value : std::nullopt;
}

/// Makes the folder and its parents, 0700 where new, and gives the permissions that it has.
Result<mode_t> make_folder(const std::string& path) {
    TRY(create_directories(parent_path(path)));
    if (::mkdir(TRY(c_string(path)), S_IRWXU) == -1 && errno != EEXIST)
        return os_error();
    struct stat status{};
    TRY(check(::stat(path.c_str(), &status)));
    if (!S_ISDIR(status.st_mode))
        return os_error(ENOTDIR);
    return status.st_mode & ALLPERMS;
}

/// Takes group and other access from the regular files of ours in a folder, such as a token that an older Kvaro saved
/// as the umask said. A link is never followed.
Result<void> close_files_in(const Descriptor& folder) {
    const auto entries = TRY(list_directory(fmt::format("/proc/self/fd/{}", folder.get())));
    for (const DirectoryEntry& entry : entries) {
        if (entry.kind != FileKind::File)
            continue;
        const int file = ::openat(folder.get(), entry.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        if (file == -1)
            continue;
        const Descriptor held(file);
        struct stat status{};
        if (::fstat(file, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
            (status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
            TRY(check(::chmod(fmt::format("/proc/self/fd/{}", file).c_str(),
                              status.st_mode & ALLPERMS & ~(S_IRWXG | S_IRWXO))));
    }
    return {};
}

}  // namespace

std::optional<std::string> environment_variable(const std::string& name) {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): nothing changes the environment once threads run.
    if (const char* value = std::getenv(name.c_str()))
        return value;
    return std::nullopt;
}

std::string home_dir() {
    auto home = environment_variable("HOME").value_or("");
    return is_valid_utf8(home) ? home : std::string();
}

Result<std::string> profile_dir() {
    if (auto home = folder_variable("HOME"))
        return *home;
    return fail("HOME is not set to an absolute path");
}

Result<std::string> user_data_dir() {
    if (auto chosen = folder_variable("XDG_DATA_HOME"))
        return *chosen;
    return join_path(TRY(profile_dir()), ".local/share");
}

// Anyone may have put something under that name first, so the checks are made on what was really opened.
Result<std::string> claim_private_folder(const std::string& path) {
    if (::mkdir(TRY(c_string(path)), S_IRWXU) == -1 && errno != EEXIST)
        return os_error();
    const auto folder = Descriptor::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    struct stat status{};
    if (!folder || ::fstat(folder->get(), &status) == -1 || status.st_uid != ::geteuid())
        return os_error(EACCES);
    if ((status.st_mode & ALLPERMS) != S_IRWXU)
        TRY(check(::fchmod(folder->get(), S_IRWXU)));
    return path;
}

Result<void> create_private_folder(const std::string& path) {
    // mkdir's mode passed through the umask, and an older folder may be looser.
    if (TRY(make_folder(path)) != S_IRWXU)
        TRY(check(::chmod(path.c_str(), S_IRWXU)));
    return {};
}

Result<std::string> kvaro_home_folder() {
    std::string path = join_path(TRY(profile_dir()), ".kvaro");
    TRY(create_directories(parent_path(path)));
    if (::mkdir(TRY(c_string(path)), S_IRWXU) == -1 && errno != EEXIST)
        return os_error();
    // Opened without following a link, so that every check and change is of this folder and nothing it may lead to.
    auto folder = Descriptor::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (!folder && (folder.error().code == std::errc::too_many_symbolic_link_levels ||
                    folder.error().code == std::errc::not_a_directory)) {
        const auto info = link_info(path);
        const bool is_link = info && info->kind == FileKind::Link;
        return fail(
            Error{fmt::format("{} is {}, and Kvaro keeps its tokens only in a folder of your own: move it away, "
                              "and Kvaro makes the folder when it next starts",
                              path, is_link ? "a link" : "not a folder"),
                  folder.error().code});
    }
    if (!folder)
        return fail(folder.error());
    struct stat status{};
    TRY(check(::fstat(folder->get(), &status)));
    if (status.st_uid != ::geteuid())
        return fail(Error{fmt::format("{} belongs to another user, who could read or replace what Kvaro keeps there: "
                                      "move it away, and Kvaro makes a folder of your own when it next starts",
                                      path),
                          std::errc::permission_denied});
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        TRY(check(::fchmod(folder->get(), S_IRWXU)));
    TRY(close_files_in(*folder));
    return path;
}

Result<void> close_to_others(const std::string& path) {
    const auto entries = list_directory(path);
    if (!entries && entries.error().code == std::errc::no_such_file_or_directory)
        return {};
    const auto close = [](const std::string& name) -> Result<void> {
        struct stat status{};
        TRY(check(::lstat(TRY(c_string(name)), &status)));
        // A link's own mode means nothing, and what it leads to may be someone else's.
        if (S_ISLNK(status.st_mode) || (status.st_mode & (S_IRWXG | S_IRWXO)) == 0)
            return {};
        return check(::chmod(name.c_str(), status.st_mode & ALLPERMS & ~(S_IRWXG | S_IRWXO)));
    };
    TRY(close(path));
    for (const DirectoryEntry& entry : TRY(entries)) {
        const std::string inner = join_path(path, entry.name);
        TRY(entry.kind == FileKind::Directory ? close_to_others(inner) : close(inner));
    }
    return {};
}

Result<std::string> temp_dir() {
    if (auto chosen = folder_variable("TMPDIR"))
        return *chosen;
    return claim_private_folder(fmt::format("/tmp/kvaro-{}", ::geteuid()));
}

Result<std::string> private_temp_folder(const std::string& name) {
    if (!is_single_component(name))
        return os_error(EINVAL);
    return claim_private_folder(join_path(TRY(temp_dir()), name));
}

Result<std::string> executable_path() {
    // Remembered, because the link goes stale when an upgrade replaces the running program.
    static const auto path = canonical_path("/proc/self/exe");
    return path;
}

Result<std::string> resources_dir() {
    return join_path(parent_path(TRY(executable_path())), "resources");
}

}  // namespace kvaro::platform
