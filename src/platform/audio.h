#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"

namespace kvaro::platform {

enum class AudioSource {
    System,      ///< What the default output device plays.
    Microphone,  ///< What the default input device hears.
};

/// Why a device stopped giving samples while it was listened to.
enum class DeviceEnd {
    Gone,       ///< Unplugged, say. What it was listened to on is never swapped for another device.
    Suspended,  ///< Put to sleep by the sound server.
    Server,     ///< The sound server stopped, or ended our connection to it.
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
    /// Fails, naming the step ("device: …"), when there is no such device, with std::errc::no_such_device when the
    /// computer has none of that kind. What an output plays is no microphone. A sound server is never started for it.
    static Result<AudioCapture> create(AudioSource source);

    AudioCapture(AudioCapture&&) noexcept;
    AudioCapture& operator=(AudioCapture&&) noexcept;
    ~AudioCapture();

    AudioFormat format() const;

    /// Waits for samples. On a thread that was told to stop it gives what has arrived already, which may be nothing.
    /// Once the device has ended it gives nothing.
    Result<std::string> read();
    /// Whether the device has ended, which it does for good.
    std::optional<DeviceEnd> device_end() const;

private:
    struct State;
    explicit AudioCapture(std::unique_ptr<State> state);

    std::unique_ptr<State> state_;
};

}  // namespace kvaro::platform
