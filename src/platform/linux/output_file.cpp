/*
 * Writes bytes at chosen offsets of a file that is created, or emptied if it exists, when opened.
 */
#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/descriptor.h"
#include "platform/linux/os_error.h"

namespace kvaro::platform {

Result<OutputFile> OutputFile::create(const std::string& path) {
    return OutputFile(TRY(Descriptor::open(path, O_WRONLY | O_CREAT | O_TRUNC, DEFFILEMODE)));
}

OutputFile::OutputFile(Descriptor file) : file_(std::make_unique<Descriptor>(std::move(file))) {}
OutputFile::OutputFile(OutputFile&&) noexcept = default;
OutputFile& OutputFile::operator=(OutputFile&&) noexcept = default;
OutputFile::~OutputFile() = default;

Result<void> OutputFile::write_at(std::uint64_t offset, std::string_view bytes) {
    // The seek and the write share the descriptor's one position, so calls on the same file must
    // not overlap. Writing beyond the end leaves a gap that reads as zeros.
    TRY(system_call([&] { return ::lseek(file_->get(), static_cast<off_t>(offset), SEEK_SET); }));
    return file_->write_all(bytes);
}

}  // namespace kvaro::platform
