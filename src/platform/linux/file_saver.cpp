#include <array>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/ids.h"
#include "platform/files.h"
#include "platform/linux/descriptor.h"
#include "platform/linux/file_kind.h"
#include "platform/linux/os_error.h"
#include "platform/paths.h"

namespace kvaro::platform {
namespace {

// A scratch name owes nothing to its target's, which may already be as long as a name can be.
constexpr std::string_view scratch_prefix = ".kvaro-";
constexpr std::string_view scratch_suffix = ".tmp";
constexpr std::size_t uuid_length = 36;

constexpr int max_link_depth = 40;
/// Each try loses only to a sweep that took the name's lock first, which takes a moment.
constexpr int max_scratch_attempts = 8;

/// How much a scratch file may hold unwritten to disk before we ask the disk to start on it.
constexpr off_t writeback_step = 8 << 20;
/// How much of it may wait in the disk's own cache before we flush it.
constexpr off_t flush_step = 64 << 20;

std::optional<mode_t> mode_for(Access access) {
    switch (access) {
    case Access::Keep: return std::nullopt;
    case Access::Private: return 0600;
    case Access::PrivateProgram: return 0700;
    case Access::Program: return 0755;
    }
    std::unreachable();
}

/// Unlike canonical_path, this also resolves a link whose target does not exist yet.
Result<std::string> follow_links(std::string path) {
    for (int depth = 0; depth < max_link_depth; ++depth) {
        std::array<char, PATH_MAX> target;
        const ssize_t size = ::readlink(TRY(c_string(path)), target.data(), target.size());
        if (size == -1)
            return path;
        path = join_path(parent_path(path), std::string_view(target.data(), size));
    }
    return os_error(ELOOP);
}

/// Nothing if there is no such file yet. Renaming asks nothing of the file it replaces, so this is what refuses one
/// that may not be written. Only regular files are: a pipe whose reader never reads would hold up the write for good,
/// and a device or socket is not the user's file to replace.
Result<std::optional<struct stat>> inspect_target(const std::string& path) {
    struct stat status{};
    if (::lstat(TRY(c_string(path)), &status) == -1) {
        if (errno == ENOENT && !path.empty())
            return std::nullopt;
        return os_error();
    }
    if (S_ISLNK(status.st_mode))
        return os_error(ELOOP);
    TRY(check_kind(status.st_mode));
    TRY(check(::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS)));
    return status;
}

/// Without a mode, the user's default applies. With one, the file is never looser than that, even briefly.
Result<Descriptor> create_exclusively(const std::string& path, std::optional<mode_t> mode) {
    Descriptor file = TRY(Descriptor::open(path, O_WRONLY | O_CREAT | O_EXCL, mode.value_or(DEFFILEMODE)));
    // Undoes the umask. File systems without modes refuse, which is no reason not to save.
    if (mode)
        ::fchmod(file.get(), *mode);
    return file;
}

/// As far as we may: only root gives files away, but any member may keep the group.
void keep_owner(const Descriptor& file, const struct stat& old) {
    for (const uid_t owner : {old.st_uid, static_cast<uid_t>(-1)}) {
        if (::fchown(file.get(), owner, old.st_gid) == 0)
            return;
    }
}

Result<void> flush(const Descriptor& file) {
    // EINVAL comes from file systems that have no way to flush.
    if (::fsync(file.get()) == -1 && errno != EINVAL)
        return os_error();
    return {};
}

/// Asked of the handle that wrote it, so that whatever another program puts at the path meanwhile is not described.
Result<FileInfo> describe(const Descriptor& file) {
    struct stat status{};
    TRY(check(::fstat(file.get(), &status)));
    return info_of(status);
}

/// Takes a growing file to the disk from a thread of its own. It starts the disk on each step as it arrives and flushes
/// the disk's cache as it goes, so that the flush at the commit waits for the tail only, not for the whole file. Asked
/// by the thread that writes the file, a busy disk would hold that thread up.
class Writeback {
public:
    explicit Writeback(const Descriptor& file) : file_(file) {}

    void grown_to(off_t size) {
        {
            const std::scoped_lock lock(mutex_);
            size_ = size;
        }
        grown_.notify_one();
    }

    /// Waits for the flush under way. A write that failed may have been reported to these flushes only, and not again
    /// to the commit's.
    Result<void> finish() {
        thread_.request_stop();
        thread_.join();
        return flushed_;
    }

private:
    void run(const std::stop_token& stop) {
        off_t started = 0;
        off_t flushed = 0;
        std::unique_lock lock(mutex_);
        while (grown_.wait(lock, stop, [&] { return size_ - started >= writeback_step; })) {
            const off_t size = size_;
            lock.unlock();
            if (size - flushed >= flush_step) {
                // Also starts what no hint has.
                if (auto done = flush(file_); !done && flushed_)
                    flushed_ = std::move(done);
                flushed = size;
            } else {
                // Only a hint: where it is refused, the flushes still write everything.
                ::sync_file_range(file_.get(), started, size - started, SYNC_FILE_RANGE_WRITE);
            }
            started = size;
            lock.lock();
        }
    }

    const Descriptor& file_;
    std::mutex mutex_;
    std::condition_variable_any grown_;
    off_t size_ = 0;
    Result<void> flushed_;
    // Last, so that it starts once the rest is ready.
    std::jthread thread_{[this](const std::stop_token& stop) { run(stop); }};
};

bool is_same_inode(const struct stat& left, const struct stat& right) {
    return left.st_dev == right.st_dev && left.st_ino == right.st_ino;
}

/// Only a crash leaves a scratch file behind, so a folder is swept once, at its first save after we start.
void sweep_once(const std::string& folder) {
    static std::mutex mutex;
    // Either alone may come back for another folder: a name can be made anew, a number used again.
    static std::set<std::pair<std::string, FileIdentity>> swept;
    const auto place = folder.empty() ? "." : folder;
    auto path = canonical_path(place);
    const auto info = file_info(place);
    if (!path || !info)
        return;
    {
        const std::scoped_lock lock(mutex);
        if (!swept.emplace(std::move(*path), info->identity).second)
            return;
    }
    sweep_scratch_files(folder);
}

/// Removed with its owner unless released: a failed save leaves nothing.
struct Scratch {
    std::string path;
    Descriptor file;

    Scratch() = default;
    Scratch(Scratch&& other) noexcept : path(std::exchange(other.path, {})), file(std::move(other.file)) {}
    Scratch& operator=(Scratch&&) = delete;
    ~Scratch() { discard(); }

    void discard() {
        if (!path.empty())
            ::unlink(std::exchange(path, {}).c_str());
    }

    static Result<Scratch> beside(const std::string& target, std::optional<mode_t> mode) {
        const auto folder = parent_path(target);
        for (int attempt = 0; attempt < max_scratch_attempts; ++attempt) {
            Scratch scratch;
            auto path = join_path(folder, fmt::format("{}{}{}", scratch_prefix, random_uuid(), scratch_suffix));
            scratch.file = TRY(create_exclusively(path, mode));
            scratch.path = std::move(path);
            // Where files cannot be locked, a sweep cannot lock them either, and so removes nothing.
            while (::flock(scratch.file.get(), LOCK_EX) == -1 && errno == EINTR) {
            }
            struct stat status{};
            TRY(check(::fstat(scratch.file.get(), &status)));
            if (status.st_nlink > 0)
                return scratch;
            scratch.path.clear();  // A sweep took it between its creation and our lock.
        }
        return os_error(EAGAIN);
    }
};

/// Never replaces what has that name, even a dangling link. Nothing: this folder cannot do it.
std::optional<Result<void>> link_without_replacing(const std::string& from, const std::string& to) {
    if (::link(from.c_str(), to.c_str()) == 0)
        return Result<void>{};
    // The errors of file systems without hard links.
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS && errno != EMLINK)
        return os_error();
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return Result<void>{};
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return os_error();
    return std::nullopt;
}

/// Whatever was swapped in since the target was inspected, this opens only a regular file: the file is looked at
/// through a handle that cannot write, and then that same file is opened.
Result<Descriptor> open_regular_for_writing(const std::string& path) {
    const Descriptor place = TRY(Descriptor::open(path, O_PATH | O_NOFOLLOW));
    struct stat status{};
    TRY(check(::fstat(place.get(), &status)));
    if (S_ISLNK(status.st_mode))
        return os_error(ELOOP);
    TRY(check_kind(status.st_mode));
    return Descriptor::open(fmt::format("/proc/self/fd/{}", place.get()), O_WRONLY | O_NONBLOCK);
}

Result<FileInfo> write_in_place(const std::string& path, std::string_view content, Access access) {
    const Descriptor file = TRY(open_regular_for_writing(path));
    if (const auto mode = mode_for(access))
        TRY(check(::fchmod(file.get(), *mode)));
    // Claiming the space first lets a full disk fail the save while the old content is still whole.
    const auto size = std::ssize(content);
    if (::fallocate(file.get(), FALLOC_FL_KEEP_SIZE, 0, size) == -1 && (errno == ENOSPC || errno == EDQUOT))
        return os_error();
    TRY(file.write_all(content));
    TRY(check(::ftruncate(file.get(), size)));
    TRY(flush(file));
    return describe(file);
}

/// The folder is closed to us or sticky, or the file is a mount point: it can be written, but not replaced.
bool forbids_replacing(const Error& error) {
    using enum std::errc;
    return error.code == permission_denied || error.code == operation_not_permitted ||
           error.code == read_only_file_system || error.code == device_or_resource_busy;
}

}  // namespace

/// A save in progress writes its scratch file under an advisory lock, which is how a sweep tells it from one that a
/// crash left behind.
void sweep_scratch_files(const std::string& folder) {
    const auto entries = list_directory(folder.empty() ? "." : folder);
    if (!entries)
        return;
    for (const DirectoryEntry& entry : *entries) {
        if (entry.kind != FileKind::File || !is_scratch_name(entry.name))
            continue;
        const auto path = join_path(folder, entry.name);
        const auto file = Descriptor::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK);
        if (!file || ::flock(file->get(), LOCK_EX | LOCK_NB) == -1)
            continue;
        // A save may have renamed it into place since we opened it; what has that name now is another file or none.
        struct stat held{};
        struct stat named{};
        if (::fstat(file->get(), &held) == 0 && ::lstat(path.c_str(), &named) == 0 && is_same_inode(held, named))
            ::unlink(path.c_str());
    }
}

struct FileSaver::State {
    std::string target;
    Access access = Access::Keep;
    bool may_write_in_place = false;
    std::optional<Scratch> scratch;
    off_t scratch_size = 0;
    /// Only for a file large enough to need it. Ends before the scratch file closes.
    std::optional<Writeback> writeback;
    /// Where there can be no scratch file, the content waits here for the commit.
    std::string held_back;
    Result<void> appended;

    Result<void> open_scratch(const std::optional<struct stat>& old) {
        auto mode = mode_for(access);
        if (!mode && old)
            mode = old->st_mode & ACCESSPERMS;
        scratch.emplace(TRY(Scratch::beside(target, mode)));
        if (old && access == Access::Keep)
            keep_owner(scratch->file, *old);
        return {};
    }

    Result<void> write_scratch(std::string_view content) {
        TRY(scratch->file.write_all(content));
        scratch_size += std::ssize(content);
        if (!writeback && scratch_size >= writeback_step)
            writeback.emplace(scratch->file);
        if (writeback)
            writeback->grown_to(scratch_size);
        return {};
    }

    Result<FileInfo> replace_target() {
        if (writeback)
            TRY(writeback->finish());
        TRY(flush(scratch->file));
        // Renaming keeps the file as it is, and after it the name may already be another program's.
        const auto written = TRY(describe(scratch->file));
        // Still locked while it is renamed, or a sweep could take it away first.
        auto renamed = rename_path(scratch->path, target);
        if (renamed) {
            scratch->path.clear();
            return written;
        }
        if (may_write_in_place && forbids_replacing(renamed.error()))
            return write_in_place(target, TRY(read_file(scratch->path)), access);
        return fail(renamed.error());
    }
};

Result<FileSaver> FileSaver::create(const std::string& path, Access access, Links links) {
    auto state = std::make_unique<State>();
    state->target = links == Links::Follow ? TRY(follow_links(path)) : path;
    state->access = access;
    // First, since a crash between linking a new file and removing its scratch name leaves it with two links.
    sweep_once(parent_path(state->target));

    const auto old = TRY(inspect_target(state->target));
    // Replacing would part the names of a hard-linked file.
    const bool replacing_would_harm = old && old->st_nlink > 1;
    if (replacing_would_harm && links == Links::Follow)
        return FileSaver(std::move(state));

    state->may_write_in_place = old && !replacing_would_harm;
    const auto opened = state->open_scratch(old);
    if (!opened && !(state->may_write_in_place && forbids_replacing(opened.error())))
        return fail(opened.error());
    return FileSaver(std::move(state));
}

FileSaver::FileSaver(std::unique_ptr<State> state) : state_(std::move(state)) {}
FileSaver::FileSaver(FileSaver&&) noexcept = default;
FileSaver& FileSaver::operator=(FileSaver&&) noexcept = default;
FileSaver::~FileSaver() = default;

Result<void> FileSaver::append(std::string_view content) {
    if (!state_->scratch)
        state_->held_back += content;
    else if (state_->appended)
        state_->appended = state_->write_scratch(content);
    return state_->appended;
}

Result<FileInfo> FileSaver::commit() {
    const auto state = std::move(state_);
    TRY(state->appended);
    if (state->scratch)
        return state->replace_target();
    return write_in_place(state->target, state->held_back, state->access);
}

Result<void> save_file(const std::string& path, std::string_view content, Access access, Links links) {
    TRY(save_file_described(path, content, access, links));
    return {};
}

Result<FileInfo> save_file_described(const std::string& path, std::string_view content, Access access, Links links) {
    FileSaver saver = TRY(FileSaver::create(path, access, links));
    TRY(saver.append(content));
    return saver.commit();
}

bool is_scratch_name(std::string_view name) {
    return name.size() == scratch_prefix.size() + uuid_length + scratch_suffix.size() &&
           name.starts_with(scratch_prefix) && name.ends_with(scratch_suffix);
}

Result<void> create_new_file(const std::string& path, std::string_view content, Access access) {
    struct stat status{};
    // Spares writing all of it for nothing.
    if (::lstat(TRY(c_string(path)), &status) == 0)
        return os_error(EEXIST);
    sweep_once(parent_path(path));
    const auto mode = mode_for(access);
    Scratch scratch = TRY(Scratch::beside(path, mode));
    TRY(scratch.file.write_all(content));
    TRY(flush(scratch.file));
    if (auto linked = link_without_replacing(scratch.path, path))
        return *linked;
    // This folder can only be written in place, where a crash may leave part of the file.
    scratch.discard();
    const Descriptor file = TRY(create_exclusively(path, mode));
    auto written = file.write_all(content);
    if (!written)
        ::unlink(path.c_str());
    return written;
}

}  // namespace kvaro::platform
