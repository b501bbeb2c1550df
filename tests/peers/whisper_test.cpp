/*
 * Runs the real transcription program through both of the app's wrappers, run_whisper_cli and
 * run_whisper_cli_tdrz. The input is a recording made by the app's own WavWriter and a tiny model
 * file built by hand, so no real model has to be at hand. The tests cover good input in several
 * audio formats, a recording that cannot be read and a file that is no model.
 */
#include <array>
#include <bit>
#include <cmath>

#include "meetings/wav_writer.h"
#include "meetings/whisper_cli.h"
#include "support/matchers.h"
#include "support/sandbox.h"

namespace kvaro::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr auto program = KVARO_PEERS_PATH "/whisper/whisper-cli";

// Gives the number's bytes as they lie in memory: four for an int, two for an int16_t.
template <class Number>
std::string bytes_of(Number number) {
    const auto bytes = std::bit_cast<std::array<char, sizeof number>>(number);
    return {bytes.begin(), bytes.end()};
}

/// The tiny model's dimensions without its weights. It hears nothing, but arguments and files are dealt with for real.
std::string put_empty_model() {
    constexpr int mel_bands = 80, frequencies = 201;
    std::string model;
    // The order of the numbers is the file's layout. The last two are the dimensions of the table
    // that follows.
    for (const int number : {0x67676d6c, 51865, 1500, 384, 6, 4, 448, 384, 6, 4, mel_bands, 1, mel_bands, frequencies})
        model += bytes_of(number);
    // 80 x 201 floats of 4 bytes make 64,320 zero bytes.
    model.append(sizeof(float) * mel_bands * frequencies, '\0');
    // A vocabulary of one entry: the count, the entry's length and its single blank.
    const std::string vocabulary = bytes_of(1) + bytes_of(1) + " ";
    // The blank in the folder's name, like the one in the recording's, shows whether paths reach
    // the program as single arguments.
    return put_file("my models/ggml-tiny.bin", model + vocabulary);
}

std::string put_recording(platform::AudioFormat format) {
    const std::string path = sandbox_path("my meeting.wav");
    auto writer = MUST(WavWriter::create(path, format));
    // Two seconds in any format: for 48,000 Hz and 6 channels that is 576,000 samples. A height of
    // 8000 fits well into 16 bits.
    for (unsigned sample = 0; sample < 2 * format.rate * format.channels; ++sample)
        MUST(writer.write_pcm16_samples(bytes_of(static_cast<std::int16_t>(8000 * std::sin(sample * 0.03)))));
    MUST(writer.flush());
    return path;
}

TEST(RealTranscriber, AcceptsBothArgumentListsAndOurRecordings) {
    const std::string model = put_empty_model();
    for (const platform::AudioFormat format : {platform::AudioFormat{48000, 2}, {44100, 1}, {16000, 1}, {48000, 6}}) {
        // Serves as the output's name too, so every format writes to a path of its own, again with
        // blanks.
        const std::string name = fmt::format("{} Hz x {}", format.rate, format.channels);
        SCOPED_TRACE(name);
        const std::string wav = put_recording(format);
        EXPECT_THAT(run_whisper_cli({program}, model, wav, sandbox_path(name)), IsOk());
        EXPECT_THAT(run_whisper_cli_tdrz({program}, model, wav, sandbox_path(name)),
                    IsOkWith("(no speech detected in system audio)"));
    }
}

// The program exits with 0 here.
TEST(RealTranscriber, ARecordingThatItCannotReadIsAFailure) {
    const std::string model = put_empty_model();
    const std::string wav = put_file("broken.wav", "RIFF and nothing more");
    // Neither wrapper can go by the exit code, so the failure shows when the expected output is
    // read.
    EXPECT_THAT(run_whisper_cli({program}, model, wav, sandbox_path("out")), FailsWith(StartsWith("Read transcript ")));
    EXPECT_THAT(run_whisper_cli_tdrz({program}, model, wav, sandbox_path("out")),
                FailsWith(StartsWith("Read whisper JSON ")));
}

TEST(RealTranscriber, ABrokenModelIsReportedInItsOwnWords) {
    const std::string wav = put_recording({16000, 1});
    // The recording is a good one, which leaves only the model to complain about.
    EXPECT_THAT(run_whisper_cli({program}, put_file("model.bin", "no model"), wav, sandbox_path("out")),
                FailsWith(HasSubstr("failed to initialize whisper context")));
}

}  // namespace
}  // namespace kvaro::testing
