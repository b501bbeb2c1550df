#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio.h"
#include "platform/process.h"

namespace kvaro::testing {

struct Tone {
    double hertz = 0;
    double seconds = 0;
};

/// Holds the streams of `SoundServer::occupy_microphone` until it goes.
class Occupation {
public:
    struct State;
    explicit Occupation(std::unique_ptr<State> state);
    Occupation(Occupation&&) noexcept;
    ~Occupation();

private:
    std::unique_ptr<State> state_;
};

/// A real PulseAudio server in the sandbox, with speakers and a microphone that lead nowhere. The test's process and
/// what it starts afterwards find it through PULSE_SERVER, so make it before starting threads.
class SoundServer {
public:
    static constexpr platform::AudioFormat speakers_format{.rate = 48'000, .channels = 2};
    static constexpr platform::AudioFormat microphone_format{.rate = 22'050, .channels = 1};

    /// Without a microphone the server offers what the speakers play in its place.
    enum class Microphone { Present, Absent };

    explicit SoundServer(Microphone microphone = Microphone::Present);

    /// Plays both at once, and returns when they have died away.
    void play(Tone on_speakers, std::optional<Tone> into_microphone = std::nullopt) const;
    /// Runs pactl, which must succeed. The devices are called "speakers" and "microphone", and the microphone is the
    /// module "module-remap-source".
    void control(std::vector<std::string> arguments) const;
    /// Takes every recording stream that the microphone allows, so that the next one to open it is refused, as a
    /// device that is busy or gone refuses it. The speakers are untouched.
    [[nodiscard]] Occupation occupy_microphone() const;
    /// The server keeps its connections but never answers again.
    void freeze() const;
    void crash() { process_.kill(); }

private:
    platform::Process process_;
};

struct Recording {
    platform::AudioFormat format;
    /// What the first channel holds, leaving out silence.
    Tone tone;
};

/// Ends the test as failed unless the file is a whole mono or stereo WAV file, with sizes that match its length.
Recording read_recording(const std::string& path);

}  // namespace kvaro::testing
