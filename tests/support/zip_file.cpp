/*
 * Writes an archive into the sandbox with libzip and hands back its bytes. libzip borrows each
 * content buffer instead of copying it and reads it only in zip_close, so `items` must stay alive
 * and unchanged until then.
 */
#include "support/zip_file.h"

#include <gtest/gtest.h>
#include <zip.h>

#include "support/sandbox.h"

namespace kvaro::testing {

std::string make_zip(const std::vector<ZipItem>& items) {
    const std::string path = sandbox_path("made.zip");
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
    for (const auto& [name, content, mode] : items) {
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_GUESS);
        EXPECT_GE(index, 0) << name;
        zip_set_file_compression(archive, index, ZIP_CM_STORE, 0);
        // A Unix mode, kind bits included, belongs in the upper 16 bits of the attributes.
        zip_file_set_external_attributes(archive, index, 0, ZIP_OPSYS_UNIX, mode << 16);
    }
    EXPECT_EQ(zip_close(archive), 0);
    return file_content(path);
}

}  // namespace kvaro::testing
