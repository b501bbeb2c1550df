/*
 * Turns what inotify says about a folder tree into a queue of changes. The first walk sets a watch
 * on each folder it can reach; after that, events are read whenever the queue is empty, and
 * callers take changes from its front. Handling an event finds the folder's path by watch number,
 * queues changes, and adds or drops watches as folders come and go, so events must be handled in
 * the order they arrive. When the kernel loses events, the tree is walked afresh and an Unknown
 * change stands for what was missed.
 */
#include "platform/watcher.h"

#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <set>

#include <sys/inotify.h>

#include "base/cancellation.h"
#include "platform/files.h"
#include "platform/linux/descriptor.h"
#include "platform/linux/os_error.h"
#include "platform/paths.h"

namespace kvaro::platform {
namespace {

// IN_ONLYDIR makes adding a watch fail for anything but a folder, so a new path can be tried
// without checking first what it is. IN_EXCL_UNLINK ends the events of files that are deleted but
// still open.
constexpr std::uint32_t watch_mask = IN_CREATE | IN_DELETE | IN_MOVE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB |
                                     IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

constexpr std::chrono::seconds pause_after_failure{1};

/// The inotify watches, one a folder, and the path that each stands for.
class Watches {
public:
    explicit Watches(Descriptor inotify) : inotify_(std::move(inotify)) {}

    const Descriptor& inotify() const { return inotify_; }

    std::optional<std::string> path_of(int watch) const {
        const auto found = paths_.find(watch);
        return found == paths_.end() ? std::nullopt : std::optional(found->second);
    }

    /// False if the folder is watched already, which is how a link loop ends.
    Result<bool> add(const std::string& folder) {
        // The kernel gives a folder that is already watched its old number again, whichever path
        // or link leads to it. That is how the lines below notice duplicates.
        const int watch = ::inotify_add_watch(inotify_.get(), TRY(c_string(folder)), watch_mask);
        if (watch == -1 && errno == ENOSPC)
            return fail(Error{"the system's limit of watched folders is reached", std::errc::no_space_on_device});
        TRY(check(watch));
        if (const auto known = path_of(watch)) {
            if (is_same_file(*known, folder))
                return false;
            // It has moved here, and the news of that is still in the queue.
            by_path_.erase(*known);
        }
        // Another folder was watched under this path before. Its watch has to go, or two numbers
        // would claim one path and the maps would no longer mirror each other.
        if (const auto replaced = by_path_.find(folder); replaced != by_path_.end())
            remove(replaced->second);
        paths_[watch] = folder;
        by_path_[folder] = watch;
        return true;
    }

    // Also takes a number that the kernel has dropped or that has no path here: the failed system
    // call is ignored, and the maps change only if the number is in them.
    void remove(int watch) {
        ::inotify_rm_watch(inotify_.get(), watch);
        if (const auto entry = paths_.extract(watch))
            by_path_.erase(entry.mapped());
    }

    void remove_below_and_at(const std::string& path) {
        if (const auto found = by_path_.find(path); found != by_path_.end())
            remove(found->second);
        // The slash keeps siblings out: for "/a/b", the folder "/a/b/c" goes and "/a/bc" stays.
        // The search starts at the prefix because "/a/b-x" sorts between "/a/b" and "/a/b/".
        const auto prefix = path + '/';
        // The iterator steps on before the removal, which erases the element that it was on.
        for (auto next = by_path_.lower_bound(prefix); next != by_path_.end() && next->first.starts_with(prefix);)
            remove(next++->second);
    }

    /// Leaves the watches in place for `add` to find again: removing them all could overflow the queue by itself.
    void forget_paths() {
        // With its path forgotten, a folder that is still there counts as new to `add`, so a fresh
        // walk goes on into it.
        paths_.clear();
        by_path_.clear();
    }

private:
    Descriptor inotify_;
    // The two maps are inverses of each other and have to change together.
    std::map<int, std::string> paths_;
    std::map<std::string, int> by_path_;
};

/// As opposed to a folder that has gone, is closed to us, or was a link to something else.
bool is_out_of_resources(const Error& error) {
    using enum std::errc;
    return error.code == no_space_on_device || error.code == not_enough_memory || error.code == too_many_files_open;
}

}  // namespace

class Watcher::State {
public:
    explicit State(Descriptor inotify) : watches_(std::move(inotify)) {}

    // Reported paths are built on `folder` as it is written here. What the tree already holds is
    // not reported.
    Result<void> watch(const std::string& folder) {
        root_ = folder;
        return watch_tree(root_, Contents::Known);
    }

    Result<Change> next() {
        // A batch of events may yield no change at all, for instance when it is only about scratch
        // files, hence the loop.
        while (pending_.empty())
            TRY(read_events());
        auto change = std::move(pending_.front());
        pending_.pop_front();
        return change;
    }

    Result<std::optional<Change>> next_within(std::chrono::milliseconds timeout) {
        // Fixed once, so that events which yield no change cannot stretch the wait.
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (pending_.empty()) {
            // Rounded up, so that 0.4 ms left is a wait of 1 ms and not an early end.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !TRY(wait_until_ready(watches_.inotify(), POLLIN, left)))
                return std::nullopt;
            TRY(read_events());
        }
        // Does not block, as the queue holds something by now. A queued failure is passed on as
        // this call's own.
        return std::optional(TRY(next()));
    }

private:
    enum class Contents { Known, New };

    Result<void> watch_tree(const std::string& top, Contents contents) {
        // Links wait at the back, so that a folder that is also linked to goes by its real name.
        std::deque<std::string> waiting;
        // The top is watched outside the loop because any failure there counts. Further down, a
        // folder that has vanished or cannot be read is skipped, and only a lack of resources ends
        // the walk.
        TRY(watch_folder(top, contents, waiting));
        while (!waiting.empty()) {
            if (stop_requested())
                return cancelled();
            const auto folder = std::move(waiting.front());
            waiting.pop_front();
            if (auto watched = watch_folder(folder, contents, waiting);
                !watched && is_out_of_resources(watched.error()))
                return watched;
        }
        return {};
    }

    /// The watch comes before the listing, so that nothing can slip in between them.
    Result<void> watch_folder(const std::string& folder, Contents contents, std::deque<std::string>& waiting) {
        if (!TRY(watches_.add(folder)))
            return {};
        const auto entries = TRY(list_directory(folder));
        for (const DirectoryEntry& entry : entries) {
            // What a new folder already held when its watch was set causes no event, so the
            // listing has to report it. An entry made between the watch and the listing can be
            // reported by both.
            if (contents == Contents::New && !is_scratch_name(entry.name))
                report(ChangeKind::Created, join_path(folder, entry.name));
            if (entry.kind == FileKind::Directory)
                waiting.push_front(join_path(folder, entry.name));
            else if (entry.kind == FileKind::Link)
                waiting.push_back(join_path(folder, entry.name));
        }
        return {};
    }

    // Takes files as well: the watch fails for them, and that failure is dropped. A lack of
    // resources is queued, since event handling has no result to return it in.
    void follow(const std::string& path, Contents contents) {
        if (auto watched = watch_tree(path, contents); !watched && is_out_of_resources(watched.error()))
            pending_.emplace_back(fail("{}: {}", path, watched.error()));
    }

    Result<void> read_events() {
        std::string events;
        if (const auto read = watches_.inotify().read_some(events); !read) {
            // Callers try again, and a lasting failure must not make them spin.
            TRY(sleep_for(pause_after_failure));
            return fail(read.error());
        }
        for (std::size_t offset = 0; offset < events.size();) {
            inotify_event event;
            // Copied out because an event's place in the buffer need not be aligned for the
            // struct.
            std::memcpy(&event, events.data() + offset, sizeof event);
            offset += sizeof event;
            // The name is padded with NULs up to `len`, and the view ends at the first of them. An
            // event at offset 0 with a `len` of 16 has its name at 16, and the next event starts
            // at 32.
            handle(event, event.len > 0 ? events.data() + offset : "");
            offset += event.len;
        }
        return {};
    }

    void handle(const inotify_event& event, std::string_view name) {
        // Has to come first: this event carries the watch number -1, which has no path, and the
        // next check would drop it.
        if (event.mask & IN_Q_OVERFLOW)
            return recover_from_overflow();
        const auto folder = watches_.path_of(event.wd);
        // IN_IGNORED says that the kernel has ended the watch. A number without a path is left
        // from before the paths were forgotten, or from a watch removed while its events were
        // still queued.
        if (!folder || (event.mask & IN_IGNORED))
            return watches_.remove(event.wd);

        if (is_scratch_name(name)) {
            if (event.mask & IN_MOVED_FROM)
                saves_.insert(event.cookie);
        } else if (!name.empty()) {
            handle_entry(event, join_path(*folder, name));
        } else if (*folder == root_ && (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF))) {
            // Any other folder is reported by its parent.
            report(ChangeKind::Removed, root_);
        }
    }

    void handle_entry(const inotify_event& event, const std::string& path) {
        // Both halves of a rename carry the same cookie. If a scratch name moved away with it,
        // this is the end of a save, and it must be tested before the general case, which would
        // report MovedIn.
        if ((event.mask & IN_MOVED_TO) && saves_.erase(event.cookie)) {
            report(ChangeKind::Saved, path);
        } else if (event.mask & (IN_CREATE | IN_MOVED_TO)) {
            // Reported before the folder is followed, so that a folder comes ahead of its
            // contents.
            report(event.mask & IN_CREATE ? ChangeKind::Created : ChangeKind::MovedIn, path);
            follow(path, Contents::New);
        } else if (event.mask & (IN_DELETE | IN_MOVED_FROM)) {
            report(ChangeKind::Removed, path);
            modified_.erase(path);
            // A folder renamed within the tree loses its old paths here, and the IN_MOVED_TO that
            // follows watches it again under the new one. Without this, later events would be
            // reported under the old path.
            watches_.remove_below_and_at(path);
        } else if (event.mask & IN_CLOSE_WRITE) {
            // Closing a file that was opened for writing but not modified reports nothing.
            if (modified_.erase(path))
                report(ChangeKind::Saved, path);
        } else {
            // A change of attributes is reported as Touched too, but only a write makes the next
            // close count as a save.
            if (event.mask & IN_MODIFY)
                modified_.insert(path);
            report(ChangeKind::Touched, path);
        }
    }

    /// Folders may have come, gone or moved unseen.
    void recover_from_overflow() {
        watches_.forget_paths();
        // If this fails for lack of resources, the failure is queued ahead of the Unknown change.
        follow(root_, Contents::Known);
        report(ChangeKind::Unknown, root_);
    }

    void report(ChangeKind kind, std::string path) { pending_.emplace_back(Change{kind, std::move(path)}); }

    Watches watches_;
    std::string root_;
    // Holds failures as well, so that they keep their place among the changes.
    std::deque<Result<Change>> pending_;
    /// Files that have been written to and not closed since.
    std::set<std::string> modified_;
    /// The cookies of scratch files that are being renamed over their targets.
    std::set<std::uint32_t> saves_;
};

Result<Watcher> Watcher::create() {
    return Watcher(std::make_unique<State>(TRY(Descriptor::adopt(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)))));
}

// These are defined here because State is an incomplete type in the header, and the unique_ptr
// needs the whole type to destroy it. A moved-from Watcher has no state and can only be assigned
// to or destroyed.
Watcher::Watcher(std::unique_ptr<State> state) : state_(std::move(state)) {}
Watcher::Watcher(Watcher&&) noexcept = default;
Watcher& Watcher::operator=(Watcher&&) noexcept = default;
Watcher::~Watcher() = default;

Result<void> Watcher::watch(const std::string& folder) {
    return state_->watch(folder);
}

Result<Change> Watcher::next() {
    return state_->next();
}

Result<std::optional<Change>> Watcher::next_within(std::chrono::milliseconds timeout) {
    return state_->next_within(timeout);
}

}  // namespace kvaro::platform
