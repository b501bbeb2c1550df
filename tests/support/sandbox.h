#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "base/function_ref.h"

// Kvaro writes into the home folder and starts what it finds on PATH, so every test runs in a folder of its own:
//
//     <sandbox>/       the working folder
//     <sandbox>/home   HOME
//     <sandbox>/tmp    TMPDIR
//     <sandbox>/bin    first on PATH, before /usr/bin and /bin
//
// The helpers here do not use the platform layer, so that they can judge it. When one cannot do its job, it ends the
// test as failed.

namespace kvaro::testing {

/// While it lives, the process has a fresh sandbox and a clean environment. The test programs' main makes one per test.
class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

private:
    std::string root_;
    std::string enclosing_root_;
};

/// Absolute and free of links. Creates nothing.
std::string sandbox_path(std::string_view relative = {});
std::string home_path(std::string_view relative = {});

/// Makes the missing parents, and gives the file's absolute path.
std::string put_file(const std::string& path, std::string_view content = {});
std::string file_content(const std::string& path);
/// The permission bits, such as 0600.
unsigned file_mode(const std::string& path);

/// Puts a program on PATH and gives its path. A script without a `#!` line is run by /bin/sh.
std::string install_program(std::string_view name, std::string_view script);

/// Holds until the test ends. Call it before starting threads.
void set_environment(const std::string& name, const std::string& value);
void unset_environment(const std::string& name);

/// Polls until `condition` holds, every `pace`; false only after a wait long enough to mean "never".
[[nodiscard]] bool eventually(FunctionRef<bool()> condition,
                              std::chrono::milliseconds pace = std::chrono::milliseconds(2));

}  // namespace kvaro::testing
