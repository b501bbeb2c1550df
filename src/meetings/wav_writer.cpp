#include "meetings/wav_writer.h"

#include <algorithm>
#include <concepts>
#include <limits>

namespace kvaro {
namespace {

using namespace std::string_view_literals;

constexpr std::size_t buffer_size = 8 * 1024;
constexpr std::uint64_t bits_per_sample = 16;
constexpr std::uint64_t plain_pcm_tag = 1;
constexpr std::uint64_t extensible_tag = 0xFFFE;
constexpr auto pcm_subformat = "\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71"sv;

/// `value` as a little-endian T, or the largest T if it does not fit.
template <std::unsigned_integral T>
std::string field(std::uint64_t value) {
    value = std::min<std::uint64_t>(value, std::numeric_limits<T>::max());
    std::string bytes;
    for (; bytes.size() < sizeof(T); value >>= 8)
        bytes += static_cast<char>(value & 0xFF);
    return bytes;
}

constexpr auto u16 = field<std::uint16_t>;
constexpr auto u32 = field<std::uint32_t>;

std::string describe(platform::AudioFormat format) {
    const std::uint64_t frame_size = format.channels * bits_per_sample / 8;
    const std::string layout = u16(format.channels) + u32(format.rate) + u32(format.rate * frame_size) +
                               u16(frame_size) + u16(bits_per_sample);
    if (format.channels <= 2)
        return u16(plain_pcm_tag) + layout;
    // No speaker positions are claimed, because the channels keep the device's order.
    const std::string extension = u16(bits_per_sample) + u32(0) + std::string(pcm_subformat);
    return u16(extensible_tag) + layout + u16(extension.size()) + extension;
}

}  // namespace

std::string wav_header(platform::AudioFormat format, std::uint64_t data_size) {
    const std::string description = describe(format);
    const std::string chunks = "WAVEfmt " + u32(description.size()) + description + "data" + u32(data_size);
    return "RIFF" + u32(chunks.size() + data_size) + chunks;
}

Result<WavWriter> WavWriter::create(const std::string& path, platform::AudioFormat format) {
    WavWriter writer(TRY(platform::OutputFile::create(path)), format);
    TRY(writer.flush());
    return writer;
}

Result<void> WavWriter::write_pcm16_samples(std::string_view samples) {
    pending_ += samples;
    return pending_.size() < buffer_size ? Result<void>() : flush();
}

Result<void> WavWriter::flush() {
    const std::string header = wav_header(format_, data_size_ + pending_.size());
    TRY(file_.write_at(header.size() + data_size_, pending_));
    data_size_ += pending_.size();
    pending_.clear();
    return file_.write_at(0, header);
}

}  // namespace kvaro
