#pragma once

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/core.h>
#include <unistd.h>

#include "base/text.h"
#include "e2e/rig/window.h"
#include "support/sandbox.h"

namespace kvaro::testing {

/// Kvaro and its page's process, among the test's descendants, by the names that they run under.
struct WindowProcesses {
    /// Empty once the process has gone.
    static std::string read(const std::string& path) {
        std::ifstream file(path);
        return {std::istreambuf_iterator<char>(file), {}};
    }

    static std::vector<int> children_of(int parent) {
        std::vector<int> children;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const auto pid = parse_integer<int>(entry.path().filename().string());
            const std::string stat = pid ? read(entry.path().string() + "/stat") : "";
            const auto after_name = stat.rfind(") ");
            if (after_name == std::string::npos)
                continue;
            const auto fields = split(std::string_view(stat).substr(after_name + 2), ' ');
            if (fields.size() > 1 && parse_integer<int>(fields[1]) == parent)
                children.push_back(*pid);
        }
        return children;
    }

    static std::optional<int> find(std::string_view name, int under = ::getpid()) {
        for (const int child : children_of(under)) {
            if (trim(read(fmt::format("/proc/{}/comm", child))) == name)
                return child;
            if (const auto found = find(name, child))
                return found;
        }
        return std::nullopt;
    }

    /// The processor time that it has used so far, of all its threads.
    static std::chrono::milliseconds processor_time(int pid) {
        const std::string stat = read(fmt::format("/proc/{}/stat", pid));
        const auto after_name = stat.rfind(") ");
        if (after_name == std::string::npos)
            return {};
        // From the state on: user time and system time are the 14th and 15th fields of the whole line.
        const auto fields = split(std::string_view(stat).substr(after_name + 2), ' ');
        if (fields.size() < 13)
            return {};
        const auto ticks = parse_integer<long>(fields[11]).value_or(0) + parse_integer<long>(fields[12]).value_or(0);
        return std::chrono::milliseconds(ticks * 1000 / ::sysconf(_SC_CLK_TCK));
    }

    /// In KiB: "VmRSS" now, or "VmHWM" at its peak.
    static size_t memory(int pid, std::string_view field) {
        const std::string status = read(fmt::format("/proc/{}/status", pid));
        for (const auto line : split(status, '\n')) {
            if (const auto value = strip_prefix(line, fmt::format("{}:", field)))
                return parse_integer<size_t>(trim(replace_all(*value, "kB", ""))).value_or(0);
        }
        return 0;
    }
};

/// What the window did while a load went on: the most each process held, in KiB, and the slowest of the writes that
/// were timed every 100 ms meanwhile.
struct UnderLoad {
    size_t kvaro_most = 0;
    size_t page_most = 0;
    double slowest_write_ms = 0;
    int writes = 0;
};

/// Times a write every 100 ms and samples both processes until `is_over` holds.
inline UnderLoad measure_under_load(Window& window, int kvaro, int page, const std::function<bool()>& is_over) {
    UnderLoad load;
    for (; !is_over(); ++load.writes) {
        const Json took = window.evaluate(R"((async () => {
          const start = performance.now();
          await __KVARO__.core.invoke("write_file", { path: args[0], content: "Text" });
          return performance.now() - start;
        })())",
                                          {sandbox_path(fmt::format("n{}.md", load.writes % 10))});
        load.slowest_write_ms = std::max(load.slowest_write_ms, took.as_double().value_or(1e9));
        load.kvaro_most = std::max(load.kvaro_most, WindowProcesses::memory(kvaro, "VmRSS"));
        load.page_most = std::max(load.page_most, WindowProcesses::memory(page, "VmRSS"));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return load;
}

}  // namespace kvaro::testing
