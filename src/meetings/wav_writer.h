#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/audio.h"
#include "platform/output_file.h"

namespace kvaro {

/// What precedes `data_size` bytes of samples. Sizes beyond 4 GiB are written as the largest that fits.
std::string wav_header(platform::AudioFormat format, std::uint64_t data_size);

/// Writes a 16-bit PCM WAV file whose header keeps up with its samples, so that it plays however the writing ends.
class WavWriter {
public:
    static Result<WavWriter> create(const std::string& path, platform::AudioFormat format);

    Result<void> write_pcm16_samples(std::string_view samples);
    /// Writes out the last few samples, which are otherwise held back until there are more.
    Result<void> flush();

private:
    WavWriter(platform::OutputFile file, platform::AudioFormat format) : file_(std::move(file)), format_(format) {}

    platform::OutputFile file_;
    platform::AudioFormat format_;
    std::uint64_t data_size_ = 0;
    std::string pending_;
};

}  // namespace kvaro
