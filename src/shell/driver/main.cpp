// Kvaro without its window, for tests, benchmarks and debugging. docs/driver.md gives the protocol.

#include <condition_variable>
#include <mutex>
#include <stop_token>

#include "base/cancellation.h"
#include "base/log.h"
#include "base/text.h"
#include "platform/process.h"
#include "platform/standard_input.h"
#include "shell/backend.h"

namespace kvaro {
namespace {

using namespace std::chrono_literals;

struct InputLine {
    Json id;
    std::optional<std::string> cmd;
    Json args = Json::Object{};
    std::string window{main_window_label};
    std::string url{page_url};
    std::optional<std::string> deep_link;

    static constexpr std::string_view record_name = "InputLine";
    static constexpr auto fields() {
        return std::tuple{
            Field{"id", &InputLine::id, Defaulted},     Field{"cmd", &InputLine::cmd},
            Field{"args", &InputLine::args, Defaulted}, Field{"window", &InputLine::window, Defaulted},
            Field{"url", &InputLine::url, Defaulted},   Field{"deepLink", &InputLine::deep_link},
        };
    }
};

void print_reply(const Json& id, const Reply& reply) {
    const auto id_text = json::to_text(id);
    if (!reply) {
        return print_line(Console::Output,
                          fmt::format(R"({{"id":{},"err":{}}})", id_text, json::to_text(reply.error().text)));
    }
    // A reply may be megabytes: it goes out as it is, not copied into a line.
    print_line(Console::Output, {R"({"id":)", id_text, R"(,"ok":)", *reply, "}"});
}

void print_event(std::string_view name, const std::string& payload) {
    print_line(Console::Output, fmt::format(R"({{"event":{},"payload":{}}})", json::to_text(name), payload));
}

Result<void> needs_a_window() {
    return fail("This command needs a window, and the driver has none");
}

void refuse_window_plugins(Backend& backend) {
    for (const std::string_view plugin : {"dialog", "image", "menu", "tray", "webview", "window"}) {
        const std::string prefix = fmt::format("plugin:{}|", plugin);
        for (const auto& [command, grants] : backend.context().access.allowed) {
            if (command.starts_with(prefix))
                backend.commands().async(command, needs_a_window);
        }
    }
}

class Driver {
public:
    explicit Driver(Deployment deployment)
        : backend_(std::move(deployment), print_event, [this] { quit_.request_stop(); }, OutsideJoins::StartWhenIdle) {
        refuse_window_plugins(backend_);
        backend_.app_setup({});
    }

    /// Until the end of the input, or a Quit from a command.
    void serve() {
        const CancellationScope quit(quit_.get_token());
        auto input = platform::StandardInput::open();
        if (!input)
            log_error("[Kvaro] ❌ Cannot read standard input: {}", input.error());
        while (input) {
            const auto line = input->read_line();
            if (!line || !*line)
                break;
            if (!is_blank(**line))
                handle(**line);
        }
        // So that `echo ... | kvaro-driver` gets its answer before Quit interrupts the command.
        std::unique_lock lock(mutex_);
        answered_.wait_for(lock, 500ms, [this] { return unanswered_ == 0; });
    }

private:
    void handle(std::string_view text) {
        auto line = json::parse<InputLine>(text);
        if (!line)
            return print_reply(nullptr, fail("Invalid request: {}", line.error()));
        if (line->deep_link)
            return backend_.handle_deep_link(*line->deep_link);
        if (!line->cmd)
            return print_reply(line->id, fail("Invalid request: missing field `cmd`"));

        count_unanswered(+1);
        backend_.handle({.command = std::move(*line->cmd),
                         .arguments = std::move(line->args),
                         .window = std::move(line->window),
                         .url = std::move(line->url)},
                        [this, id = std::move(line->id)](const Reply& reply) {
                            print_reply(id, reply);
                            count_unanswered(-1);
                        });
    }

    void count_unanswered(int change) {
        const std::scoped_lock lock(mutex_);
        unanswered_ += change;
        answered_.notify_all();
    }

    std::stop_source quit_;
    std::mutex mutex_;
    std::condition_variable answered_;
    int unanswered_ = 0;
    Backend backend_;  // Last, since its commands use the members above until it has ended.
};

}  // namespace
}  // namespace kvaro

int main() {
    kvaro::platform::prepare_process();

    auto deployment = kvaro::load_deployment();
    if (!deployment) {
        kvaro::log_error("[Kvaro] ❌ {}", deployment.error());
        return 1;
    }
    kvaro::Driver(std::move(*deployment)).serve();
}
