/*
 * Checks the bytes of WAV headers and of a file written through WavWriter. The expected strings
 * end in "s" so that their zero bytes count.
 */
#include "meetings/wav_writer.h"

#include "support/matchers.h"
#include "support/sandbox.h"

namespace kvaro::testing {
namespace {

using namespace std::string_literals;

constexpr platform::AudioFormat stereo{.rate = 48'000, .channels = 2};

TEST(WavWriter, WritesPlainPcmForStereo) {
    WavWriter wav = MUST(WavWriter::create(put_file("a.wav", std::string(100, 'x')), stereo));
    MUST(wav.write_pcm16_samples("LLRR"));
    MUST(wav.flush());
    // The 100 old bytes are gone. The RIFF size is 40: 36 bytes of header after that field and 4
    // of samples.
    EXPECT_EQ(file_content("a.wav"),
              "RIFF\x28\0\0\0WAVEfmt \x10\0\0\0\1\0\2\0\x80\xBB\0\0\0\xEE\2\0\4\0\x10\0"
              "data\4\0\0\0LLRR"s);
}

TEST(WavWriter, UsesTheExtensibleFormForMoreChannels) {
    // The RIFF size is 76: 60 of header and 16 of data.
    EXPECT_EQ(wav_header({.rate = 48'000, .channels = 8}, 16),
              "RIFF\x4C\0\0\0WAVEfmt \x28\0\0\0\xFE\xFF\x08\0\x80\xBB\0\0\0\xB8\x0B\0\x10\0\x10\0"
              "\x16\0\x10\0\0\0\0\0\1\0\0\0\0\0\x10\0\x80\0\0\xAA\0\x38\x9B\x71"
              "data\x10\0\0\0"s);
}

TEST(WavWriter, SizesSaturateInsteadOfWrapping) {
    const auto sizes = [](std::uint64_t data_size) {
        const std::string header = wav_header(stereo, data_size);
        return header.substr(4, 4) + header.substr(40);
    };
    // The data size still fits in 32 bits, but with 36 more the RIFF size doesn't.
    EXPECT_EQ(sizes(0xFFFF'FFF0), "\xFF\xFF\xFF\xFF\xF0\xFF\xFF\xFF");
    EXPECT_EQ(sizes(0x1'0000'0004), "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF");
}

}  // namespace
}  // namespace kvaro::testing
