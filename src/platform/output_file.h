#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kvaro::platform {

class Descriptor;

/// A file written in place, for content of which a part is better than nothing. Anything else goes through save_file.
class OutputFile {
public:
    /// Empties a file that is there.
    static Result<OutputFile> create(const std::string& path);

    OutputFile(OutputFile&&) noexcept;
    OutputFile& operator=(OutputFile&&) noexcept;
    ~OutputFile();

    Result<void> write_at(std::uint64_t offset, std::string_view bytes);

private:
    explicit OutputFile(Descriptor file);

    std::unique_ptr<Descriptor> file_;
};

}  // namespace kvaro::platform
