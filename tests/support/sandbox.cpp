/*
 * Moves the whole process into a fresh folder under /tmp and offers helpers for files, programs,
 * variables and waiting there. `current_root` is the state they share: paths are built from it, so
 * they follow the sandbox entered last. Each sandbox remembers the root before it and returns
 * there when it ends, so nested ones must end in reverse order. Variables, working folder and
 * umask belong to the process, not to a thread.
 */
#include "support/sandbox.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "support/failure.h"
#include "support/fake_crontab.h"

namespace kvaro::testing {
namespace {

namespace fs = std::filesystem;

// These are prefixes: "GTEST_" keeps a whole family, while a name with its "=" keeps just that
// variable.
constexpr std::array kept_variables{
    "ASAN_OPTIONS=", "LSAN_OPTIONS=",      "TSAN_OPTIONS=",      "UBSAN_OPTIONS=",
    "GTEST_",        "KVARO_JSON_CORPUS=", "KVARO_SCREENSHOTS=", "KVARO_ROUNDS=",
};

std::string current_root;

void clear_environment() {
    // Names are gathered first, because unsetting one changes the array that the loop walks.
    std::vector<std::string> unwanted;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view variable = *entry;
        if (std::ranges::none_of(kept_variables, [&](const char* kept) { return variable.starts_with(kept); }))
            unwanted.emplace_back(variable.substr(0, variable.find('=')));
    }
    std::ranges::for_each(unwanted, unset_environment);
}

void enter(const std::string& root) {
    current_root = root;
    clear_environment();
    // An empty root means that no sandbox encloses this one. The variables stay cleared, and the
    // working folder is left as it was.
    if (root.empty())
        return;
    set_environment("HOME", home_path());
    set_environment("TMPDIR", sandbox_path("tmp"));
    set_environment("PATH", sandbox_path("bin") + ":/usr/bin:/bin");
    set_environment("LANG", "C.UTF-8");
    fs::current_path(root);
    // Fixes the modes that tests see, whatever the caller's umask: a file asked for with 0666 gets
    // 0644.
    umask(022);
}

/// Tests take permissions away to provoke failures, and a locked folder cannot be emptied.
void unlock_folders(const fs::path& folder) {
    std::error_code ignored;
    // Looks at the link itself, so a link to a folder elsewhere is not followed and its target
    // keeps its permissions.
    if (!fs::is_directory(fs::symlink_status(folder, ignored)))
        return;
    // Must come before the listing, which a folder without read permission would refuse.
    fs::permissions(folder, fs::perms::owner_all, ignored);
    for (const auto& entry : fs::directory_iterator(folder, ignored))
        unlock_folders(entry);
}

}  // namespace

Sandbox::Sandbox() : enclosing_root_(current_root) {
    // Not under TMPDIR: a socket's path must stay within 108 bytes.
    std::string pattern = "/tmp/kvaro-test-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror("Cannot make a sandbox");
        std::abort();
    }
    // `mkdtemp` has written the chosen name into `pattern`. Links are resolved because /proc shows
    // real paths, and those are compared with this root.
    root_ = fs::canonical(pattern);
    for (const char* folder : {"home", "tmp", "bin"})
        fs::create_directory(fs::path(root_) / folder);
    enter(root_);
    install_fake_crontab();  // The real one goes by the user, not by HOME.
}

Sandbox::~Sandbox() {
    // Leaves first, so that `current_root` no longer names a folder about to vanish.
    enter(enclosing_root_);
    unlock_folders(root_);
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

std::string sandbox_path(std::string_view relative) {
    return relative.empty() ? current_root : current_root + '/' + std::string(relative);
}

std::string home_path(std::string_view relative) {
    return relative.empty() ? sandbox_path("home") : sandbox_path("home/" + std::string(relative));
}

std::string put_file(const std::string& path, std::string_view content) {
    const auto absolute = fs::absolute(path);
    fs::create_directories(absolute.parent_path());
    std::ofstream file(absolute, std::ios::binary);
    // Flushing inside the check brings out a full disk here, where closing the file would hide it.
    if (!(file << content << std::flush))
        abandon_test("Cannot write " + path);
    return absolute;
}

std::string file_content(const std::string& path) {
    const std::ifstream file(path, std::ios::binary);
    if (!file)
        abandon_test("Cannot read " + path);
    std::ostringstream content;
    content << file.rdbuf();
    return std::move(content).str();
}

unsigned file_mode(const std::string& path) {
    const auto status = fs::status(path);
    if (!fs::exists(status))
        abandon_test("There is no " + path);
    return static_cast<unsigned>(status.permissions());
}

std::string install_program(std::string_view name, std::string_view script) {
    const std::string interpreter = script.starts_with("#!") ? "" : "#!/bin/sh\n";
    auto path = put_file(sandbox_path("bin/" + std::string(name)), interpreter + std::string(script));
    // `put_file` makes a file that cannot be executed, and this sets the exact mode, past the
    // umask.
    fs::permissions(path, fs::perms{0755});
    return path;
}

void set_environment(const std::string& name, const std::string& value) {
    setenv(name.c_str(), value.c_str(), 1);  // NOLINT(concurrency-mt-unsafe)
}

void unset_environment(const std::string& name) {
    unsetenv(name.c_str());  // NOLINT(concurrency-mt-unsafe)
}

bool eventually(FunctionRef<bool()> condition, std::chrono::milliseconds pace) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    // The condition is tried at least once, and once more after the last sleep, so a success
    // during that sleep still counts.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(pace);
    }
    return true;
}

}  // namespace kvaro::testing
