#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/result.h"

namespace kvaro::platform {

enum class AudioSource {
    System,      ///< What the default output device plays.
    Microphone,  ///< What the default input device hears.
};

/// Of signed 16-bit little-endian samples, interleaved by channel.
struct AudioFormat {
    std::uint32_t rate = 0;
    std::uint16_t channels = 0;

    bool operator==(const AudioFormat&) const = default;
};

/// Listens to a device at its own rate and channels, from creation to destruction. For one thread.
class AudioCapture {
public:
    /// Fails, naming the step ("device: …"), when there is no such device. A sound server is never started for it.
    static Result<AudioCapture> create(AudioSource source);

    AudioCapture(AudioCapture&&) noexcept;
    AudioCapture& operator=(AudioCapture&&) noexcept;
    ~AudioCapture();

    AudioFormat format() const;

    /// Waits for samples. On a thread that was told to stop it gives what has arrived already, which may be nothing.
    Result<std::string> read();

private:
    struct State;
    explicit AudioCapture(std::unique_ptr<State> state);

    std::unique_ptr<State> state_;
};

}  // namespace kvaro::platform
