#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kvaro::testing {

/// A stand-in `claude` on the sandbox's PATH. It answers `--version` and `auth status`; any other run is a turn.
/// Turns are numbered from 0 as they start, and each does what was last asked for by then.
class FakeClaude {
public:
    /// Among the lines to play, holds the turn until `resume`.
    static constexpr const char* pause = "<pause>";

    /// Signed in, and answering with no lines.
    FakeClaude();

    void sign_out();

    /// Turns read and record their input to its end, then print `lines`.
    void play(const std::vector<std::string>& lines);
    /// Turns run this shell text instead. It may call `record_input`, and `$turn` is a folder of its own.
    void run(std::string_view script);
    /// Lets a turn pass its next pause.
    void resume(int turn = 0);

    /// These wait until the turn has started, or has written the file.
    std::vector<std::string> arguments(int turn = 0) const;
    std::string input(int turn = 0) const { return file("input", turn); }
    std::string file(std::string_view name, int turn = 0) const;

private:
    std::map<int, int> pauses_passed_;
};

}  // namespace kvaro::testing
