/*
 * Gives each piece of work a thread and keeps account of them, so that stop() can wait until the
 * last has ended. spawn() starts a thread outright, enqueue() feeds one draining thread that runs
 * tasks in order, and admit() limits each lane and lets the rest wait. All three go through
 * start_thread(), and one mutex guards the lists, counts and flags.
 */
#include "app/task_runtime.h"

#include <exception>
#include <vector>

#include "base/cancellation.h"
#include "base/log.h"

namespace kvaro {
namespace {

/// Takes the task by value so that what it holds is released here, outside the runtime's lock.
void run(TaskRuntime::Task task) {
    // An exception that left the thread's function would end the process.
    try {
        task();
    } catch (const std::exception& exception) {
        log_error("[Kvaro] ❌ Background task failed: {}", exception.what());
    }
}

}  // namespace

void TaskRuntime::spawn(Task task) {
    const std::scoped_lock lock(mutex_);
    if (!is_stopped_)
        start_thread(std::move(task));
}

void TaskRuntime::enqueue(Task task) {
    const std::scoped_lock lock(mutex_);
    if (is_stopped_)
        return;
    // The flag is set only after the thread has started, so a failed start leaves the queue able
    // to try again. The new thread cannot look at the queue before this lock is released.
    if (!is_draining_)
        start_thread([this] { drain_queue(); });
    is_draining_ = true;
    queue_.push_back(std::move(task));
}

void TaskRuntime::admit(Lane lane, Task task) {
    const std::scoped_lock lock(mutex_);
    // Refused as soon as a stop is requested, earlier than in spawn() and enqueue(), so that
    // nothing joins a waiting list that stop() has emptied.
    if (is_stopped_ || stop_source_.stop_requested())
        return;
    Admission& admission = lanes_.at(static_cast<size_t>(lane));
    if (admission.running == most_commands) {
        admission.waiting.push_back(std::move(task));
        return;
    }
    start_thread([this, &admission, task = std::move(task)]() mutable { run_admitted(admission, std::move(task)); });
    // Counted after the start, so a thread that fails to start takes up no place.
    ++admission.running;
}

void TaskRuntime::stop() {
    stop_source_.request_stop();
    std::unique_lock lock(mutex_);
    // Quit does not wait for them. They are released outside the lock, since what they hold may take it.
    std::vector<std::deque<Task>> unstarted;
    for (auto& lane : lanes_)
        unstarted.push_back(std::exchange(lane.waiting, {}));
    lock.unlock();
    unstarted.clear();
    lock.lock();
    thread_ended_.wait(lock, [this] { return running_.empty(); });
    // Set under the same lock that saw no thread running, so none can start in between.
    is_stopped_ = true;
    if (last_ended_.joinable())
        last_ended_.join();
}

// Called with the lock held.
void TaskRuntime::start_thread(Task task) {
    // The list node exists before the thread, which needs its position to remove itself. Splicing
    // keeps that iterator valid, and the caller's lock holds the thread off until it is done.
    std::list<std::thread> slot(1);
    slot.front() = std::thread([this, self = slot.begin(), task = std::move(task)]() mutable {
        {
            const CancellationScope scope(stop_source_.get_token());
            run(std::move(task));
        }
        std::unique_lock lock(mutex_);
        // If A, B and C end in that order, B joins A, C joins B, and stop() joins C.
        std::thread previous = std::exchange(last_ended_, std::move(*self));
        running_.erase(self);
        thread_ended_.notify_all();
        lock.unlock();
        if (previous.joinable())
            previous.join();
    });
    running_.splice(running_.end(), slot);
}

/// Keeps its thread for the tasks that wait their turn.
void TaskRuntime::run_admitted(Admission& lane, Task task) {
    std::unique_lock lock(mutex_);
    while (true) {
        lock.unlock();
        run(std::move(task));
        lock.lock();
        if (lane.waiting.empty() || stop_source_.stop_requested())
            break;
        task = std::move(lane.waiting.front());
        lane.waiting.pop_front();
    }
    // The place is given up under the lock that saw no one waiting, so admit() cannot leave a task
    // behind.
    --lane.running;
}

void TaskRuntime::drain_queue() {
    std::unique_lock lock(mutex_);
    while (!queue_.empty()) {
        Task task = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        run(std::move(task));
        lock.lock();
    }
    // Cleared under the lock that saw the queue empty: a task added later starts a new thread. A
    // stop is not checked, so queued tasks still run.
    is_draining_ = false;
}

}  // namespace kvaro
