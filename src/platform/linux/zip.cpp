/*
 * Reads zip archives held in memory, by way of libzip. Opening one stores the bytes next to the
 * libzip handle in a state on the heap, so that moving a ZipArchive leaves their address
 * unchanged. Entries are then described and unpacked by index, and libzip's errors are turned into
 * failures with its message.
 */
#include "platform/zip.h"

#include <array>

#include <sys/stat.h>
#include <zip.h>

#include "base/owned.h"

namespace kvaro::platform {
namespace {

std::unexpected<Error> take_error(zip_error_t& error) {
    // The text has to be copied into the failure first, because it belongs to `error` and goes
    // with it.
    auto failure = fail("{}", zip_error_strerror(&error));
    zip_error_fini(&error);
    return failure;
}

/// Zero unless the entry was made on a system that has modes.
mode_t stored_mode(zip_t* archive, std::size_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0 || system != ZIP_OPSYS_UNIX)
        return 0;
    // The upper half holds the Unix mode: 0x81A40000 gives 0x81A4, which is octal 100644, a
    // regular file with permissions 644.
    return attributes >> 16;
}

}  // namespace

struct ZipArchive::State {
    /// The archive reads from these for as long as it is open.
    std::string bytes;
    // Declared after the bytes and so destroyed before them. Discarding closes the archive without
    // writing anything.
    Owned<zip_t, zip_discard> archive;
};

Result<ZipArchive> ZipArchive::create(std::string bytes) {
    // The library would take this for a new archive.
    if (bytes.empty())
        return fail("Not a zip archive");

    auto state = std::make_unique<State>();
    // Moved in before libzip sees the address, since moving a short string later would change
    // where its characters are.
    state->bytes = std::move(bytes);

    zip_error_t error;
    zip_error_init(&error);
    // The 0 leaves the buffer in our ownership.
    zip_source_t* source = zip_source_buffer_create(state->bytes.data(), state->bytes.size(), 0, &error);
    if (!source)
        return take_error(error);
    state->archive.reset(zip_open_from_source(source, ZIP_RDONLY, &error));
    if (!state->archive) {
        // An opened archive takes over the source, but after a failure it is still ours to free.
        zip_source_free(source);
        return take_error(error);
    }
    return ZipArchive(std::move(state));
}

ZipArchive::ZipArchive(std::unique_ptr<State> state) : state_(std::move(state)) {}
ZipArchive::ZipArchive(ZipArchive&&) noexcept = default;
ZipArchive& ZipArchive::operator=(ZipArchive&&) noexcept = default;
ZipArchive::~ZipArchive() = default;

std::size_t ZipArchive::entry_count() const {
    return zip_get_num_entries(state_->archive.get(), 0);
}

Result<ZipEntry> ZipArchive::entry(std::size_t index) const {
    zip_t* archive = state_->archive.get();
    const char* name = zip_get_name(archive, index, ZIP_FL_ENC_STRICT);
    if (!name)
        return fail("{}", zip_strerror(archive));

    ZipEntry entry{.name = name};
    // With a mode of zero, only a trailing slash marks a folder, and no file counts as executable.
    const mode_t mode = stored_mode(archive, index);
    if (entry.name.ends_with('/') || S_ISDIR(mode))
        entry.kind = FileKind::Directory;
    else if (S_ISLNK(mode))
        entry.kind = FileKind::Link;
    else
        entry.is_executable = (mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
    return entry;
}

Result<std::string> ZipArchive::read(std::size_t index) const {
    const Owned<zip_file_t, zip_fclose> file(zip_fopen_index(state_->archive.get(), index, 0));
    if (!file)
        return fail("{}", zip_strerror(state_->archive.get()));

    // The stated size is not trusted, and only the read that finds the end compares the checksum.
    std::string content;
    std::array<char, 65536> buffer;
    // Zero is the end and leaves the loop. A negative count is an error, which enters the body and
    // discards what was gathered so far.
    while (const zip_int64_t count = zip_fread(file.get(), buffer.data(), buffer.size())) {
        if (count < 0)
            return fail("{}", zip_file_strerror(file.get()));
        content.append(buffer.data(), count);
    }
    return content;
}

}  // namespace kvaro::platform
