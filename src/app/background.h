#pragma once

#include <exception>
#include <functional>
#include <string_view>
#include <utility>

#include "app/task_runtime.h"

namespace kvaro {

/// Starts `task` as TaskRuntime::spawn does, for work that the page waits to hear the end of. Should Kvaro itself fail
/// in it, as when memory runs out, `report_failure` is given why, to end it for the page with that.
inline void spawn_reporting_failure(TaskRuntime& tasks, TaskRuntime::Task task,
                                    std::move_only_function<void(std::string_view)> report_failure) {
    tasks.spawn([task = std::move(task), report = std::move(report_failure)]() mutable {
        try {
            task();
        } catch (const std::exception& error) {
            report(error.what());
        }
    });
}

}  // namespace kvaro
