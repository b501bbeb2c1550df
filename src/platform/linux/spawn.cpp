#include "platform/linux/spawn.h"

#include <csignal>
#include <ctime>

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/text.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/linux/descriptor.h"
#include "platform/linux/os_error.h"
#include "platform/paths.h"

namespace kvaro::platform {
namespace {

constexpr const char* default_search_path = "/usr/local/bin:/usr/bin:/bin";

/// The allocator's own most, beyond which it maps every block anyway.
constexpr int max_unmapped_block = 32 * 1024 * 1024;

std::string search_path(const Environment& environment) {
    const auto changed = environment.find("PATH");
    return (changed == environment.end() ? environment_variable("PATH") : changed->second)
        .value_or(default_search_path);
}

Result<std::string> locate(const Command& command) {
    TRY(c_string(command.program));
    if (command.program.contains('/'))
        return command.program;
    if (auto found = find_program(command.program, command.environment))
        return *found;
    return os_error(ENOENT);
}

std::vector<std::string> variables_with(const Environment& changes) {
    std::vector<std::string> variables;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view variable = *entry;
        if (!changes.contains(std::string(variable.substr(0, variable.find('=')))))
            variables.emplace_back(variable);
    }
    for (const auto& [name, value] : changes) {
        if (value)
            variables.push_back(fmt::format("{}={}", name, *value));
    }
    return variables;
}

Result<std::vector<char*>> c_strings(const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (const auto& text : texts)
        pointers.push_back(const_cast<char*>(TRY(c_string(text))));
    pointers.push_back(nullptr);
    return pointers;
}

/// Everything posix_spawn needs, gathered beforehand so that launching allocates nothing and is safe after a fork.
class Launcher {
public:
    static Result<std::unique_ptr<Launcher>> create(const Command& command, const std::array<int, 3>& streams,
                                                    std::span<const int> extra = {}) {
        auto launcher = std::make_unique<Launcher>();
        TRY(launcher->set_program(command));
        TRY(launcher->set_surroundings(command, streams, extra));
        return launcher;
    }

    Launcher() {
        ::posix_spawn_file_actions_init(&actions_);
        ::posix_spawnattr_init(&attributes_);
        sigset_t signals;
        ::sigemptyset(&signals);
        ::posix_spawnattr_setsigmask(&attributes_, &signals);
        ::sigfillset(&signals);
        ::posix_spawnattr_setsigdefault(&attributes_, &signals);
        // A session, not just a group: a password prompt on our terminal then fails instead of stopping the child.
        ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    }

    ~Launcher() {
        ::posix_spawnattr_destroy(&attributes_);
        ::posix_spawn_file_actions_destroy(&actions_);
    }

    Launcher(const Launcher&) = delete;
    Launcher& operator=(const Launcher&) = delete;

    /// Answers 0 or an error number.
    int launch(pid_t& child) const {
        return ::posix_spawn(&child, program_.c_str(), &actions_, &attributes_, argv_.data(), envp_.data());
    }

private:
    static Result<void> added(int error) {
        if (error != 0)
            return os_error(error);
        return {};
    }

    Result<void> set_program(const Command& command) {
        program_ = TRY(locate(command));
        arguments_ = command.arguments;
        arguments_.insert(arguments_.begin(), program_);
        argv_ = TRY(c_strings(arguments_));
        variables_ = variables_with(command.environment);
        envp_ = TRY(c_strings(variables_));
        return {};
    }

    Result<void> set_surroundings(const Command& command, const std::array<int, 3>& streams,
                                  std::span<const int> extra) {
        for (const int number : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            TRY(added(::posix_spawn_file_actions_adddup2(&actions_, streams[number], number)));
        // Copied out of the way first, so that no source is overwritten by an earlier target.
        const int first_free = STDERR_FILENO + 1 + static_cast<int>(extra.size());
        for (const int source : extra)
            copies_.push_back(TRY(Descriptor::adopt(::fcntl(source, F_DUPFD_CLOEXEC, first_free))));
        for (std::size_t index = 0; index < copies_.size(); ++index) {
            const int number = STDERR_FILENO + 1 + static_cast<int>(index);
            TRY(added(::posix_spawn_file_actions_adddup2(&actions_, copies_[index].get(), number)));
        }
        // Libraries do not all mark their descriptors to close on exec.
        TRY(added(::posix_spawn_file_actions_addclosefrom_np(&actions_, first_free)));
        if (command.working_dir)
            TRY(added(::posix_spawn_file_actions_addchdir_np(&actions_, TRY(c_string(*command.working_dir)))));
        return {};
    }

    std::string program_;
    std::vector<std::string> arguments_;
    std::vector<std::string> variables_;
    std::vector<char*> argv_;
    std::vector<char*> envp_;
    std::vector<Descriptor> copies_;
    posix_spawn_file_actions_t actions_{};
    posix_spawnattr_t attributes_{};
};

}  // namespace

Result<pid_t> spawn(const Command& command, const std::array<int, 3>& streams, std::span<const int> extra) {
    pid_t child = 0;
    if (const int error = TRY(Launcher::create(command, streams, extra))->launch(child))
        return os_error(error);
    return child;
}

int reap(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) == -1 && errno == EINTR) {
    }
    return status;
}

Result<void> start_detached(const Command& command) {
    return start_detached_reading(command, -1);
}

Result<void> start_detached_reading(const Command& command, int input) {
    const Descriptor null = TRY(Descriptor::open("/dev/null", O_RDWR));
    const auto launcher = TRY(Launcher::create(command, {input == -1 ? null.get() : input, null.get(), null.get()}));

    // A go-between starts the program and exits, which leaves the orphan for the system to reap.
    const pid_t go_between = TRY(system_call(::fork));
    if (go_between == 0) {
        pid_t program = 0;
        ::_exit(launcher->launch(program));
    }
    if (const int status = reap(go_between); status != 0)
        return os_error(WIFEXITED(status) ? WEXITSTATUS(status) : EINTR);
    return {};
}

Result<pid_t> start_watched(const Command& command, int output, int report, std::chrono::milliseconds watch) {
    const Descriptor null = TRY(Descriptor::open("/dev/null", O_RDWR));
    const auto launcher = TRY(Launcher::create(command, {null.get(), output, output}));

    // As in start_detached, but the go-between waits a moment for the program before it leaves it to the system. Only
    // calls that are safe after a fork from here on.
    const pid_t go_between = TRY(system_call(::fork));
    if (go_between == 0) {
        pid_t program = 0;
        if (const int error = launcher->launch(program); error != 0)
            ::_exit(error);
        const int exit_notice = static_cast<int>(::syscall(SYS_pidfd_open, program, 0));
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const auto end = std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec) + watch;
        pollfd exited{exit_notice, POLLIN, 0};
        while (true) {
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - std::chrono::seconds(now.tv_sec) -
                                                                           std::chrono::nanoseconds(now.tv_nsec));
            if (exit_notice == -1 || left.count() <= 0 || ::poll(&exited, 1, static_cast<int>(left.count())) == 0)
                ::_exit(0);
            if (exited.revents != 0)
                break;
        }
        int status = 0;
        if (::waitpid(program, &status, WNOHANG) == program)
            (void)!::write(report, &status, sizeof status);
        ::_exit(0);
    }
    return go_between;
}

std::optional<std::string> find_program(const std::string& name, const Environment& environment) {
    if (!is_single_component(name))
        return std::nullopt;
    const std::string folders = search_path(environment);
    for (const auto folder : split(folders, ':')) {
        auto path = join_path(folder, name);
        if (is_absolute(path) && is_file(path) && ::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0)
            return path;
    }
    return std::nullopt;
}

void prepare_process() {
    // Large blocks stay with the allocator when freed, so that a big reply, such as a status of many files, does not
    // map and fault in fresh pages on every call. Set before any thread starts.
    ::mallopt(M_MMAP_THRESHOLD, max_unmapped_block);      // NOLINT(concurrency-mt-unsafe)
    ::mallopt(M_TRIM_THRESHOLD, 2 * max_unmapped_block);  // NOLINT(concurrency-mt-unsafe)
    std::signal(SIGPIPE, SIG_IGN);
    // If whoever started us ignored this one, our children would vanish without an exit status.
    std::signal(SIGCHLD, SIG_DFL);
    // A standard stream left closed would give its number to the next file opened, and log lines would land in it.
    for (const int number : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (::fcntl(number, F_GETFD) == -1)
            ::open("/dev/null", O_RDWR);
    }
}

}  // namespace kvaro::platform
