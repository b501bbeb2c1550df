/*
 * Scripts a shell program named `claude` through files under `fake-claude` in the sandbox. A test
 * writes what the turns should do, and each turn leaves its records in a folder named by its
 * number. Reading a record waits for it to appear, so reads also keep the test in step with the
 * running program.
 */
#include "support/fake_claude.h"

#include <filesystem>

#include <fmt/core.h>

#include "base/text.h"
#include "embedded/fake_claude_script.h"
#include "support/failure.h"
#include "support/sandbox.h"

namespace kvaro::testing {
namespace {

std::string state_path(std::string_view name) {
    return sandbox_path(fmt::format("fake-claude/{}", name));
}

}  // namespace

FakeClaude::FakeClaude() {
    install_program("claude", embedded::fake_claude_script);
    play({});
}

void FakeClaude::sign_out() {
    put_file(state_path("signed-out"));
}

void FakeClaude::play(const std::vector<std::string>& lines) {
    put_file(state_path("lines"), lines.empty() ? "" : join(lines, "\n") + '\n');
    run("record_input; play");
}

void FakeClaude::run(std::string_view script) {
    put_file(state_path("script"), script);
}

void FakeClaude::resume(int turn) {
    file("started", turn);
    // The first call for turn 0 writes `0/go-0`, the next `0/go-1`.
    put_file(state_path(fmt::format("{}/go-{}", turn, pauses_passed_[turn]++)));
}

std::vector<std::string> FakeClaude::arguments(int turn) const {
    file("started", turn);
    const std::string recorded = file("arguments", turn);
    const auto fields = split(recorded, '\0');
    // The record ends in a NUL, so splitting leaves one empty field at the end to drop.
    return {fields.begin(), fields.end() - 1};
}

std::string FakeClaude::file(std::string_view name, int turn) const {
    const std::string path = state_path(fmt::format("{}/{}", turn, name));
    if (!eventually([&] { return std::filesystem::exists(path); }))
        abandon_test(fmt::format("turn {} never wrote {}", turn, name));
    return file_content(path);
}

}  // namespace kvaro::testing
