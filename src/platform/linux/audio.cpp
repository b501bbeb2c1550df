#include "platform/audio.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <pulse/pulseaudio.h>

#include "base/cancellation.h"
#include "base/function_ref.h"
#include "base/owned.h"
#include "platform/linux/descriptor.h"

namespace kvaro::platform {
namespace {

constexpr const char* client_name = "Kvaro";
/// Left to itself the server delivers seconds at a time, and what it still holds at the stop is lost.
constexpr pa_usec_t fragment_duration = 20 * PA_USEC_PER_MSEC;
/// Keeps a source that never pauses from holding up the reader.
constexpr int most_turns_per_read = 1000;

/// The event loop's poll. On a thread that was told to stop it no longer sleeps, but still tells what is ready.
int poll_until_stopped(pollfd* watched, unsigned long count, int timeout_ms, void* /*unused*/) {
    const auto timeout = timeout_ms < 0 ? std::nullopt : std::optional(std::chrono::milliseconds(timeout_ms));
    if (!wait_until_ready({watched, count}, timeout) && !stop_requested())
        return -1;
    return ::poll(watched, count, 0);
}

struct Device {
    std::string name;
    pa_sample_spec samples;
    pa_channel_map channel_map;
    bool is_monitor = false;
};

/// The server's own choices, which may name nothing.
struct Defaults {
    std::string sink;
    std::string source;
};

std::string text_or_empty(const char* text) {
    return text ? text : "";
}

/// A microphone that the user chose comes first, then any other; what an output plays is not one.
const Device* microphone_among(const std::vector<Device>& sources, const std::string& chosen) {
    const auto is_microphone = [](const Device& device) { return !device.is_monitor; };
    for (const Device& device : sources) {
        if (device.name == chosen && is_microphone(device))
            return &device;
    }
    const auto found = std::ranges::find_if(sources, is_microphone);
    return found == sources.end() ? nullptr : &*found;
}

class Connection {
public:
    Result<void> open() {
        loop_.reset(pa_mainloop_new());
        if (loop_)
            context_.reset(pa_context_new(pa_mainloop_get_api(loop_.get()), client_name));
        if (!context_)
            return fail("cannot set up a sound client");
        pa_mainloop_set_poll_func(loop_.get(), poll_until_stopped, nullptr);
        TRY(check(pa_context_connect(context_.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr)));
        return run_until([&] { return pa_context_get_state(context_.get()) == PA_CONTEXT_READY; });
    }

    /// Chosen by name, since the server's defaults may change while it is recorded.
    Result<Device> find_device(AudioSource source) {
        const Defaults defaults = TRY(find_defaults());
        const std::vector<Device> sources = TRY(list_sources());
        if (source == AudioSource::Microphone) {
            const Device* microphone = microphone_among(sources, defaults.source);
            if (!microphone)
                return std::unexpected(Error{"no microphone", std::errc::no_such_device});
            return *microphone;
        }
        const std::string monitor = TRY(find_monitor(defaults.sink));
        const auto found = std::ranges::find(sources, monitor, &Device::name);
        if (found == sources.end())
            return std::unexpected(Error{"no sound output", std::errc::no_such_device});
        return *found;
    }

    Result<void> start_stream(Device device) {
        // The server converts from whatever samples the device has.
        device.samples.format = PA_SAMPLE_S16LE;
        stream_.reset(pa_stream_new(context_.get(), "Meeting recording", &device.samples, &device.channel_map));
        if (!stream_)
            return last_error();
        const pa_buffer_attr buffer{
            .maxlength = UINT32_MAX,
            .fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(fragment_duration, &device.samples)),
        };
        // Moved, it would record something else under the same name: the speakers, once a headset is unplugged.
        TRY(check(
            pa_stream_connect_record(stream_.get(), device.name.c_str(), &buffer,
                                     static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE))));
        return run_until([&] { return pa_stream_get_state(stream_.get()) == PA_STREAM_READY; });
    }

    std::optional<DeviceEnd> device_end() const {
        if (!stream_)
            return std::nullopt;
        // Once it was recorded from: a server that cannot be reached at all fails the start.
        if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context_.get())))
            return DeviceEnd::Server;
        if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream_.get())))
            return DeviceEnd::Gone;
        // A device that idles when we connect wakes up for us, so only one that has run is put to sleep.
        if (has_run_ && pa_stream_is_suspended(stream_.get()) == 1)
            return DeviceEnd::Suspended;
        return std::nullopt;
    }

    Result<std::string> read() {
        auto arrived = run_until([&] { return has_samples() || device_end(); });
        // What came before a device or the server ended has been read already.
        if (!arrived && !stop_requested() && !device_end())
            return fail(std::move(arrived.error()));
        for (int turn = 0; turn < most_turns_per_read && pa_mainloop_iterate(loop_.get(), 0, nullptr) > 0; ++turn) {
        }

        std::string samples;
        while (has_samples()) {
            const void* data = nullptr;
            std::size_t size = 0;
            TRY(check(pa_stream_peek(stream_.get(), &data, &size)));
            if (data)
                samples.append(static_cast<const char*>(data), size);
            else
                samples.append(size, '\0');  // A gap in the stream.
            TRY(check(pa_stream_drop(stream_.get())));
        }
        has_run_ = has_run_ || !samples.empty();
        return samples;
    }

private:
    /// Lets the server answer a query to the end.
    Result<void> await(pa_operation* started) {
        const Owned<pa_operation, pa_operation_cancel, pa_operation_unref> query(started);
        if (!query)
            return last_error();
        return run_until([&] { return pa_operation_get_state(query.get()) != PA_OPERATION_RUNNING; });
    }

    Result<Defaults> find_defaults() {
        const auto on_info = [](pa_context*, const pa_server_info* info, void* found) {
            *static_cast<Defaults*>(found) = {text_or_empty(info->default_sink_name),
                                              text_or_empty(info->default_source_name)};
        };
        Defaults defaults;
        TRY(await(pa_context_get_server_info(context_.get(), on_info, &defaults)));
        return defaults;
    }

    Result<std::vector<Device>> list_sources() {
        const auto on_info = [](pa_context*, const pa_source_info* info, int /*is_last*/, void* found) {
            if (info) {
                static_cast<std::vector<Device>*>(found)->push_back({text_or_empty(info->name), info->sample_spec,
                                                                     info->channel_map,
                                                                     info->monitor_of_sink != PA_INVALID_INDEX});
            }
        };
        std::vector<Device> sources;
        TRY(await(pa_context_get_source_info_list(context_.get(), on_info, &sources)));
        return sources;
    }

    /// Empty for a sink that does not exist.
    Result<std::string> find_monitor(const std::string& sink) {
        const auto on_info = [](pa_context*, const pa_sink_info* info, int /*is_last*/, void* found) {
            if (info)
                *static_cast<std::string*>(found) = text_or_empty(info->monitor_source_name);
        };
        std::string monitor;
        if (!sink.empty())
            TRY(await(pa_context_get_sink_info_by_name(context_.get(), sink.c_str(), on_info, &monitor)));
        return monitor;
    }

    std::unexpected<Error> last_error() const { return fail("{}", pa_strerror(pa_context_errno(context_.get()))); }

    Result<void> check(int result) const {
        if (result < 0)
            return last_error();
        return {};
    }

    bool is_broken() const {
        return !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_.get())) ||
               (stream_ && !PA_STREAM_IS_GOOD(pa_stream_get_state(stream_.get())));
    }

    bool has_samples() const { return !is_broken() && pa_stream_readable_size(stream_.get()) > 0; }

    Result<void> run_until(FunctionRef<bool()> is_done) {
        while (!is_done()) {
            if (is_broken())
                return last_error();
            if (stop_requested())
                return cancelled();
            if (pa_mainloop_iterate(loop_.get(), 1, nullptr) < 0)
                return fail("cannot wait for the sound server");
        }
        return {};
    }

    // Letting go of these never waits for the server.
    Owned<pa_mainloop, pa_mainloop_free> loop_;
    Owned<pa_context, pa_context_disconnect, pa_context_unref> context_;
    Owned<pa_stream, pa_stream_unref> stream_;
    bool has_run_ = false;
};

}  // namespace

struct AudioCapture::State {
    Connection connection;
    AudioFormat format;
};

Result<AudioCapture> AudioCapture::create(AudioSource source) {
    auto state = std::make_unique<State>();
    TRY(state->connection.open(), "device: sound server: {}");
    const Device device = TRY(state->connection.find_device(source), "device: {}");
    TRY(state->connection.start_stream(device), "stream init: {}");
    state->format = {device.samples.rate, device.samples.channels};
    return AudioCapture(std::move(state));
}

AudioCapture::AudioCapture(std::unique_ptr<State> state) : state_(std::move(state)) {}
AudioCapture::AudioCapture(AudioCapture&&) noexcept = default;
AudioCapture& AudioCapture::operator=(AudioCapture&&) noexcept = default;
AudioCapture::~AudioCapture() = default;

AudioFormat AudioCapture::format() const {
    return state_->format;
}

Result<std::string> AudioCapture::read() {
    return state_->connection.read();
}

std::optional<DeviceEnd> AudioCapture::device_end() const {
    return state_->connection.device_end();
}

}  // namespace kvaro::platform

#ifdef __SANITIZE_THREAD__
/// libpulse recycles its buffers among threads through atomic lists, which ThreadSanitizer cannot see.
extern "C" const char* __tsan_default_suppressions() {
    return "race:libpulsecommon-*.so";
}
#endif
