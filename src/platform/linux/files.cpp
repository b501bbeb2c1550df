#include "platform/files.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "base/cancellation.h"
#include "base/text.h"
#include "platform/linux/descriptor.h"
#include "platform/linux/file_kind.h"
#include "platform/linux/os_error.h"
#include "platform/paths.h"

namespace kvaro::platform {
namespace {

FileKind kind_of(mode_t mode) {
    switch (mode & S_IFMT) {
    case S_IFREG: return FileKind::File;
    case S_IFDIR: return FileKind::Directory;
    case S_IFLNK: return FileKind::Link;
    default: return FileKind::Other;
    }
}

/// A disk may hold any time, but the clock only counts some 290 years either side of 1970.
std::chrono::system_clock::time_point time_of(const timespec& time) {
    using std::chrono::nanoseconds, std::chrono::seconds, std::chrono::system_clock;
    constexpr seconds reach = std::chrono::floor<seconds>(system_clock::duration::max()) - seconds(1);
    return system_clock::time_point(std::clamp(seconds(time.tv_sec), -reach, reach)) + nanoseconds(time.tv_nsec);
}

Result<FileInfo> info_at(int folder, const std::string& path, int flags) {
    struct stat status{};
    TRY(check(::fstatat(folder, TRY(c_string(path)), &status, flags)));
    return info_of(status);
}

bool is_kind(const Result<FileInfo>& info, FileKind kind) {
    return info && info->kind == kind;
}

FileKind kind_of(const Descriptor& folder, const dirent64& entry) {
    if (entry.d_type != DT_UNKNOWN)
        return kind_of(DTTOIF(entry.d_type));
    // Some file systems keep no kinds in their listings.
    const auto info = info_at(folder.get(), entry.d_name, AT_SYMLINK_NOFOLLOW);
    return info ? info->kind : FileKind::Other;
}

Result<std::vector<DirectoryEntry>> list_entries(const Descriptor& folder) {
    std::vector<DirectoryEntry> entries;
    alignas(dirent64) std::array<char, 32 * 1024> batch;
    while (const auto size = TRY(system_call([&] { return ::getdents64(folder.get(), batch.data(), batch.size()); }))) {
        for (ssize_t offset = 0; offset < size;) {
            const auto& entry = *reinterpret_cast<const dirent64*>(batch.data() + offset);
            offset += entry.d_reclen;
            if (const std::string_view name = entry.d_name; name != "." && name != "..")
                entries.push_back({std::string(name), kind_of(folder, entry)});
        }
    }
    return entries;
}

/// Works through open folders, so that a folder swapped for a link meanwhile cannot lead the removal elsewhere.
Result<void> remove_at(int parent, const char* name) {
    if (::unlinkat(parent, name, 0) == 0)
        return {};
    const int refusal = errno;
    const Descriptor folder(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.is_open() || refusal != EISDIR)
        return os_error(refusal == EISDIR ? errno : refusal);
    const auto entries = TRY(list_entries(folder));
    for (const auto& entry : entries) {
        auto removed = remove_at(folder.get(), entry.name.c_str());
        if (!removed && removed.error().code != std::errc::no_such_file_or_directory)
            return removed;
    }
    return check(::unlinkat(parent, name, AT_REMOVEDIR));
}

/// A pipe may never answer and a device never end, so only regular files are read. The look before opening spares
/// devices the open, which some act on; the look at what was opened settles it, whatever was swapped in between.
/// Non-blocking, so that a pipe without a writer cannot hold up the open.
Result<Descriptor> open_regular_file(const std::string& path) {
    struct stat status{};
    TRY(check(::stat(TRY(c_string(path)), &status)));
    TRY(check_kind(status.st_mode));
    Descriptor file = TRY(Descriptor::open(path, O_RDONLY | O_NONBLOCK));
    TRY(check(::fstat(file.get(), &status)));
    TRY(check_kind(status.st_mode));
    return file;
}

/// In the units that file managers show disks in.
std::string size_text(std::uint64_t bytes) {
    constexpr std::array units{"bytes", "kB", "MB", "GB", "TB", "PB", "EB"};
    auto size = static_cast<double>(bytes);
    std::size_t unit = 0;
    for (; size >= 999.95 && unit + 1 < units.size(); ++unit)
        size /= 1000;
    return unit == 0 ? fmt::format("{} bytes", bytes) : fmt::format("{:.1f} {}", size, units.at(unit));
}

/// What may still be written where `path` is or would be. Nothing when the system cannot tell.
std::optional<std::uint64_t> free_space_at(const std::string& path) {
    struct statvfs status{};
    const auto place = exists(path) ? path : parent_path(path);
    if (::statvfs(place.empty() ? "." : place.c_str(), &status) == -1)
        return std::nullopt;
    return std::uint64_t{status.f_bavail} * status.f_frsize;
}

/// A copy that cannot fit would fill the disk for every other program before failing, and a sparse file may claim
/// far more than its blocks.
Result<void> check_fits(std::uint64_t size, std::optional<std::uint64_t> free, std::string_view what = "The file is") {
    if (!free || size <= *free)
        return {};
    return fail(Error{
        fmt::format("{} {}, and only {} are free on the disk it would go to", what, size_text(size), size_text(*free)),
        std::errc::no_space_on_device});
}

Result<void> create_directory(const std::string& path) {
    auto created = check(::mkdir(TRY(c_string(path)), ACCESSPERMS));
    if (!created && is_directory(path))
        return {};
    return created;
}

}  // namespace

FileInfo info_of(const struct stat& status) {
    return FileInfo{
        .kind = kind_of(status.st_mode),
        .size = static_cast<std::uint64_t>(status.st_size),
        .modified = time_of(status.st_mtim),
        .identity = {status.st_dev, status.st_ino},
    };
}

Result<void> check_kind(mode_t mode) {
    const auto refuse = [](std::string_view kind) {
        return fail(Error{fmt::format("Is {}, not a file", kind), std::errc::invalid_argument});
    };
    switch (mode & S_IFMT) {
    case S_IFREG: return {};
    case S_IFDIR: return os_error(EISDIR);
    case S_IFIFO: return refuse("a named pipe");
    case S_IFSOCK: return refuse("a socket");
    default: return refuse("a device");
    }
}

Result<std::string> read_file(const std::string& path) {
    const Descriptor file = TRY(open_regular_file(path));
    std::string content;
    content.reserve(TRY(info_at(file.get(), "", AT_EMPTY_PATH)).size);
    for (std::size_t count = 1; count > 0;)
        count = TRY(file.read_some(content));
    return content;
}

struct FileReader::State {
    Descriptor file;
    std::string piece;
};

Result<FileReader> FileReader::open(const std::string& path) {
    return FileReader(std::make_unique<State>(TRY(open_regular_file(path))));
}

FileReader::FileReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
FileReader::FileReader(FileReader&&) noexcept = default;
FileReader& FileReader::operator=(FileReader&&) noexcept = default;
FileReader::~FileReader() = default;

Result<std::string_view> FileReader::next_piece() {
    if (stop_requested())
        return cancelled();
    state_->piece.clear();
    TRY(state_->file.read_some(state_->piece));
    return state_->piece;
}

Result<std::string> read_text(const std::string& path) {
    auto content = read_file(path);
    if (content && !is_valid_utf8(*content))
        return fail(Error{"stream did not contain valid UTF-8", std::errc::illegal_byte_sequence});
    return content;
}

Result<FileInfo> file_info(const std::string& path) {
    return info_at(AT_FDCWD, path, 0);
}

Result<FileInfo> link_info(const std::string& path) {
    return info_at(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW);
}

bool exists(const std::string& path) {
    return file_info(path).has_value();
}

bool is_directory(const std::string& path) {
    return is_kind(file_info(path), FileKind::Directory);
}

bool is_file(const std::string& path) {
    return is_kind(file_info(path), FileKind::File);
}

bool is_same_file(const std::string& left, const std::string& right) {
    const auto first = file_info(left);
    const auto second = file_info(right);
    return first && second && first->identity == second->identity;
}

Result<std::vector<DirectoryEntry>> list_directory(const std::string& path) {
    return list_entries(TRY(Descriptor::open(path, O_RDONLY | O_DIRECTORY)));
}

Result<void> create_directories(const std::string& path) {
    if (path.empty())
        return {};
    auto created = create_directory(path);
    if (created || created.error().code != std::errc::no_such_file_or_directory)
        return created;
    TRY(create_directories(parent_path(path)));
    return create_directory(path);
}

Result<void> create_link(const std::string& path, const std::string& target) {
    const char* name = TRY(c_string(path));
    return check(::symlink(TRY(c_string(target)), name));
}

Result<void> remove_file(const std::string& path) {
    return check(::unlink(TRY(c_string(path))));
}

Result<void> remove_tree(const std::string& path) {
    // Spelt "link/" or "link/.", a link would be followed; and ".." would be emptied before failing to go.
    const auto name = file_name(path);
    if (name.empty())
        return os_error(path.empty() ? ENOENT : EINVAL);
    const auto plain_path = join_path(parent_path(path), name);
    return remove_at(AT_FDCWD, TRY(c_string(plain_path)));
}

Result<void> remove_directory_tree(const std::string& path) {
    if (TRY(file_info(path)).kind != FileKind::Directory)
        return os_error(ENOTDIR);
    return remove_tree(path);
}

Result<void> check_room_for(const std::string& path, std::uint64_t size, std::string_view what) {
    std::string place = path;
    while (!place.empty() && !exists(place) && parent_path(place) != place)
        place = parent_path(place);
    return check_fits(size, free_space_at(place), what);
}

Result<void> copy_file(const std::string& from, const std::string& to) {
    const Descriptor source = TRY(open_regular_file(from));
    struct stat status{};
    TRY(check(::fstat(source.get(), &status)));

    // The old content of `to` stays until the new one is whole, so the whole size must fit beside it.
    const auto free = free_space_at(to);
    TRY(check_fits(static_cast<std::uint64_t>(status.st_size), free));

    const bool is_new = !exists(to);
    FileSaver saver = TRY(FileSaver::create(to, is_new ? Access::Private : Access::Keep));
    std::uint64_t copied = 0;
    while (true) {
        if (stop_requested())
            return cancelled();
        std::string chunk;
        if (TRY(source.read_some(chunk)) == 0)
            break;
        // A source that grows meanwhile gets no more than the space there was.
        copied += chunk.size();
        if (!check_fits(copied, free)) {
            return fail(Error{fmt::format("The file grew while it was copied, to more than the {} free on the disk it "
                                          "would go to",
                                          size_text(*free)),
                              std::errc::no_space_on_device});
        }
        TRY(saver.append(chunk));
    }
    TRY(saver.commit());
    // File systems without modes refuse, which is no reason to fail the copy.
    if (is_new)
        ::chmod(to.c_str(), status.st_mode & ACCESSPERMS);
    return {};
}

Result<void> rename_path(const std::string& from, const std::string& to) {
    const char* source = TRY(c_string(from));
    return check(::rename(source, TRY(c_string(to))));
}

Result<std::string> canonical_path(const std::string& path) {
    std::array<char, PATH_MAX> resolved;
    if (!::realpath(TRY(c_string(path)), resolved.data()))
        return os_error();
    return resolved.data();
}

}  // namespace kvaro::platform
