#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/result.h"

namespace kvaro::platform {

class LineReader;

/// Our standard input, a line at a time. Unlike a read of std::cin, a wait for the next line fails with `cancelled()`
/// once the thread's stop token fires, so a program can stop reading before its input has ended.
class StandardInput {
public:
    static Result<StandardInput> open();

    StandardInput(StandardInput&&) noexcept;
    StandardInput& operator=(StandardInput&&) noexcept;
    ~StandardInput();

    /// The next line without its LF or CRLF, or nothing at the end. The bytes need not be UTF-8.
    Result<std::optional<std::string>> read_line();

private:
    explicit StandardInput(std::unique_ptr<LineReader> reader);

    std::unique_ptr<LineReader> reader_;
};

}  // namespace kvaro::platform
