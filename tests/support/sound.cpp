/*
 * Runs a PulseAudio server without hardware, plays sine waves into it and measures the tone in a
 * WAV recording. Speakers and microphone rest on null sinks: what is played into the sink "room"
 * comes out of its monitor, which is offered as the microphone. Tones go as raw files through
 * `paplay`, and `measure` finds their pitch and length again in what was recorded. Starting the
 * server sets PULSE_SERVER, and through it `pactl`, `paplay` and the occupier's own connection
 * reach this server.
 */
#include "support/sound.h"

#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <span>

#include <pulse/pulseaudio.h>

#include "base/owned.h"
#include "support/matchers.h"
#include "support/sandbox.h"

namespace kvaro::testing {
namespace {

using platform::AudioFormat;
using platform::Process;

// About half of the 16-bit range. A tone can arrive up to 80 times weaker before its peaks sink to
// the noise floor, below which samples count as silence.
constexpr double amplitude = 16'000;
constexpr int noise_floor = 200;
/// Played after a tone, to push its end through the server.
constexpr double trailing_silence_seconds = 0.3;

/// The samples are not 16-bit, as on real cards. Without `norewinds` a recorder's first read stalls for two seconds.
std::string load_sink(std::string_view name, AudioFormat format) {
    return fmt::format("--load=module-null-sink sink_name={} rate={} channels={} format=float32le norewinds=1", name,
                       format.rate, format.channels);
}

// Sets PULSE_SERVER before the start and returns without waiting for the server to answer. `-n`
// skips the default configuration, so the modules named here are the only ones loaded at first.
Process start_server(SoundServer::Microphone microphone) {
    const std::string socket = sandbox_path("pulse.socket");
    set_environment("PULSE_SERVER", "unix:" + socket);
    std::vector<std::string> arguments{"-n",
                                       "--daemonize=no",
                                       "--exit-idle-time=-1",
                                       "--use-pid-file=no",
                                       "--disable-shm",
                                       load_sink("speakers", SoundServer::speakers_format)};
    if (microphone == SoundServer::Microphone::Present) {
        // What is played into "room" can be recorded from `room.monitor`. The remapped source
        // gives that monitor the name "microphone".
        arguments.push_back(load_sink("room", SoundServer::microphone_format));
        arguments.emplace_back("--load=module-remap-source source_name=microphone master=room.monitor");
    }
    // Last, so that no client comes before the devices.
    arguments.push_back("--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket);
    return MUST(Process::start({.program = "pulseaudio", .arguments = std::move(arguments)}));
}

Process start_playing(const std::string& sink, AudioFormat format, Tone tone) {
    // The samples start as zeros, so the end stays silent. One second at 48,000 Hz makes 62,400
    // samples, of which the last 14,400 are silence.
    std::vector<std::int16_t> samples(std::lround((tone.seconds + trailing_silence_seconds) * format.rate));
    for (long i = 0; i < std::lround(tone.seconds * format.rate); ++i) {
        const double phase = 2 * std::numbers::pi * tone.hertz * static_cast<double>(i) / format.rate;
        samples[i] = static_cast<std::int16_t>(amplitude * std::sin(phase));
    }
    // Named after the sink, so two tones played at once do not overwrite each other. The bytes are
    // in the machine's own order, which `s16ne` announces.
    const std::string file = put_file(sandbox_path(sink + ".raw"),
                                      {reinterpret_cast<const char*>(samples.data()), std::span(samples).size_bytes()});
    return MUST(Process::start({"paplay",
                                {"--raw", "--format=s16ne", "--channels=1", fmt::format("--rate={}", format.rate),
                                 "--device=" + sink, file}}));
}

template <class T>
T number_at(std::string_view bytes, std::size_t offset) {
    // Copied, because the bytes at an offset need not be aligned for `T`. The caller must see to
    // it that enough bytes follow.
    T number{};
    std::memcpy(&number, bytes.data() + offset, sizeof number);
    return number;
}

/// Counts the waves and the time that they take, so gaps that a busy machine leaves in the tone do not matter.
Tone measure(std::string_view samples, AudioFormat format) {
    double waves = 0;
    double sounding_frames = 0;
    int previous = 0;
    // Steps by whole frames and reads the first channel only: stereo advances by 4 bytes and reads
    // 2.
    for (std::size_t offset = 0; offset < samples.size(); offset += format.channels * sizeof(std::int16_t)) {
        const int sample = number_at<std::int16_t>(samples, offset);
        // A wave counts when it rises through the noise floor, so once in each period.
        waves += previous <= noise_floor && sample > noise_floor;
        // A quiet sample right after a loud one still counts, as a wave passes zero twice. At 440
        // Hz and 48,000 frames a second, a full tone moves by about 920 a sample there, so no two
        // samples in a row lie within 200 of zero. One second then gives about 440 waves in 48,000
        // frames.
        sounding_frames += std::abs(previous) > noise_floor || std::abs(sample) > noise_floor;
        previous = sample;
    }
    const double seconds = sounding_frames / format.rate;
    // Pure silence gives 0 Hz instead of a division by zero.
    return {.hertz = seconds > 0 ? waves / seconds : 0, .seconds = seconds};
}

}  // namespace

/// The server allows this many streams on one source, whatever their client.
constexpr int streams_per_source = 256;

// Members go in reverse order: the streams before their context, and the context before the loop
// that both depend on.
struct Occupation::State {
    Owned<pa_mainloop, pa_mainloop_free> loop{pa_mainloop_new()};
    Owned<pa_context, pa_context_disconnect, pa_context_unref> context{
        pa_context_new(pa_mainloop_get_api(loop.get()), "occupier")};
    std::vector<Owned<pa_stream, pa_stream_disconnect, pa_stream_unref>> streams;

    // No thread drives the loop, so states change only while `pa_mainloop_iterate` runs here. It
    // blocks until something happens, and a lost connection ends the wait.
    template <class IsDone>
    void run_until(IsDone is_done) const {
        while (!is_done()) {
            if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context.get())))
                abandon_test("The occupier lost the sound server");
            pa_mainloop_iterate(loop.get(), 1, nullptr);
        }
    }
};

Occupation::Occupation(std::unique_ptr<State> state) : state_(std::move(state)) {}
// Defined here, where `State` is complete, since the `unique_ptr` needs its destructor.
Occupation::Occupation(Occupation&&) noexcept = default;
Occupation::~Occupation() = default;

Occupation SoundServer::occupy_microphone() const {
    auto state = std::make_unique<Occupation::State>();
    // A null server name means the one in PULSE_SERVER. Without autospawn, a missing server is an
    // error and does not start another one.
    pa_context_connect(state->context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
    state->run_until([&] { return pa_context_get_state(state->context.get()) == PA_CONTEXT_READY; });
    constexpr pa_sample_spec samples{.format = PA_SAMPLE_S16LE, .rate = 8000, .channels = 1};
    for (int i = 0; i < streams_per_source; ++i) {
        pa_stream* stream = pa_stream_new(state->context.get(), "occupier", &samples, nullptr);
        // The list owns the stream from here on. When it grows, only the owners move, so the plain
        // pointer stays valid.
        state->streams.emplace_back(stream);
        // Corked, so that they read nothing.
        pa_stream_connect_record(stream, "microphone", nullptr, PA_STREAM_START_CORKED);
        // Each stream is settled before the next begins, so on a refusal `i` is the number already
        // taken.
        state->run_until([&] { return pa_stream_get_state(stream) != PA_STREAM_CREATING; });
        if (pa_stream_get_state(stream) != PA_STREAM_READY)
            abandon_test(fmt::format("The microphone took only {} streams", i));
    }
    return Occupation(std::move(state));
}

SoundServer::SoundServer(Microphone microphone) : process_(start_server(microphone)) {
    // The process exists before it listens, so `pactl info` is repeated until it succeeds. The
    // commands below need a server that answers.
    if (!eventually([] { return MUST(platform::run({"pactl", {"info"}})).status.success(); }))
        abandon_test("PulseAudio did not start");
    control({"set-default-sink", "speakers"});
    if (microphone == Microphone::Present)
        control({"set-default-source", "microphone"});
}

void SoundServer::play(Tone on_speakers, std::optional<Tone> into_microphone) const {
    std::vector<Process> players;
    // Both players start before either is waited for, so the tones overlap.
    players.push_back(start_playing("speakers", speakers_format, on_speakers));
    if (into_microphone)
        players.push_back(start_playing("room", microphone_format, *into_microphone));
    for (const Process& player : players) {
        if (const auto status = MUST(player.wait_for(patience)); !status || !status->success())
            abandon_test("A tone was not played");
    }
}

void SoundServer::control(std::vector<std::string> arguments) const {
    if (const auto result = MUST(platform::run({"pactl", std::move(arguments)})); !result.status.success())
        abandon_test("pactl failed: " + result.error);
}

void SoundServer::freeze() const {
    // A stopped process keeps its sockets open, so clients see a live connection without replies.
    kill(process_.id(), SIGSTOP);
}

Recording read_recording(const std::string& path) {
    constexpr std::size_t header_size = 44;
    const std::string content = file_content(path);
    const std::string_view wav = content;
    // The length is checked first, so that the reads up to byte 44 stay inside. The size at 4
    // leaves out the first 8 bytes, and the one at 40 counts the samples alone: 192,000 bytes of
    // sound make a file of 192,044, with 192,036 at 4. A header whose sizes were not brought up to
    // date fails here.
    if (wav.size() < header_size || !wav.starts_with("RIFF") || number_at<std::uint32_t>(wav, 4) != wav.size() - 8 ||
        number_at<std::uint32_t>(wav, 40) != wav.size() - header_size)
        abandon_test(path + " is not a whole WAV file");
    const AudioFormat format{number_at<std::uint32_t>(wav, 24), number_at<std::uint16_t>(wav, 22)};
    return {format, measure(wav.substr(header_size), format)};
}

}  // namespace kvaro::testing
