#pragma once

#include <array>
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

    /// Commands that call a web service wait for one another and for nothing else: a silent server holds their
    /// threads, which no other command needs.
    enum class Lane { Local, Web };

    /// How many of the page's commands run at once in each lane, each on a thread of its own. A flood of calls from
    /// the page would otherwise hold a thread and its sockets each, until the process can open nothing more.
    static constexpr size_t most_commands = 64;

    TaskRuntime() = default;
    ~TaskRuntime() { stop(); }

    /// Starts `task` at once.
    void spawn(Task task);

    /// Runs `task` after every task queued before it has ended.
    void enqueue(Task task);

    /// Starts `task` as soon as fewer than `most_commands` others started in its lane run; those that wait start in
    /// the order given, and hold no thread meanwhile.
    void admit(Lane lane, Task task);

    /// Interrupts every wait and returns when all tasks have ended. Queued tasks still run, since one may be the
    /// user's last save, and so do tasks that they start; those that wait for `admit` are dropped unstarted.
    /// Afterwards new tasks are dropped.
    void stop();

private:
    void start_thread(Task task);
    void drain_queue();
    /// The tasks of one lane.
    struct Admission {
        std::deque<Task> waiting;
        size_t running = 0;
    };

    void run_admitted(Admission& lane, Task task);

    std::stop_source stop_source_;
    std::mutex mutex_;
    std::condition_variable thread_ended_;
    std::list<std::thread> running_;
    std::thread last_ended_;  // A thread cannot join itself, so each joins the one that ended before it.
    std::deque<Task> queue_;
    bool is_draining_ = false;
    std::array<Admission, 2> lanes_;
    bool is_stopped_ = false;
};

}  // namespace kvaro
