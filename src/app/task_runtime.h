#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <stop_token>
#include <thread>

namespace kvaro {

/// Runs work away from the caller's thread. Tasks may block: each gets a thread, so none starves another.
class TaskRuntime {
public:
    using Task = std::move_only_function<void()>;

    TaskRuntime() = default;
    ~TaskRuntime() { stop(); }

    /// Starts `task` at once.
    void spawn(Task task);

    /// Runs `task` after every task queued before it has ended.
    void enqueue(Task task);

    /// Interrupts every wait and returns when all tasks have ended. Queued tasks still run, since one may be the
    /// user's last save, and so do tasks that they start; afterwards new tasks are dropped.
    void stop();

private:
    void start_thread(Task task);
    void drain_queue();

    std::stop_source stop_source_;
    std::mutex mutex_;
    std::condition_variable thread_ended_;
    std::list<std::thread> running_;
    std::thread last_ended_;  // A thread cannot join itself, so each joins the one that ended before it.
    std::deque<Task> queue_;
    bool is_draining_ = false;
    bool is_stopped_ = false;
};

}  // namespace kvaro
