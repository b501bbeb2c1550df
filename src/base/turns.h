#pragma once

#include <condition_variable>
#include <cstddef>
#include <list>
#include <map>
#include <memory>
#include <mutex>

#include "base/result.h"

namespace kvaro {

/// Places among at most a given number of holders, given in the order asked for. A thread that holds a place gets
/// another at once, since it might otherwise wait for itself. A place counts for the thread that took it wherever it
/// is given back, so handing one to another thread lends that thread nothing.
class Turns {
public:
    /// Given back when destroyed, on any thread.
    class Turn {
    public:
        Turn(Turn&& other) noexcept;
        Turn& operator=(Turn&&) = delete;
        ~Turn();

    private:
        friend class Turns;
        struct Holder;
        Turn(Turns& turns, std::shared_ptr<const Holder> holder);
        static std::shared_ptr<const Holder> this_thread_holder();

        Turns* turns_;
        /// Shared with the thread while it lives, so that no other thread takes its place in `held_` before this
        /// turn ends.
        std::shared_ptr<const Holder> holder_;
    };

    explicit Turns(std::size_t most) : most_(most) {}
    Turns(const Turns&) = delete;
    Turns& operator=(const Turns&) = delete;

    /// Waits for a place. Fails with `cancelled()` when the thread's stop token fires first.
    Result<Turn> take();

    std::size_t running() const;
    std::size_t waiting() const;

private:
    /// Each waits on its own, so that a change wakes one thread and not thousands.
    struct Waiter {
        std::condition_variable_any woken;
    };

    void give_back(const Turn::Holder* holder);
    void wake_the_first();

    const std::size_t most_;
    mutable std::mutex mutex_;
    std::list<Waiter> waiting_;
    std::size_t running_ = 0;
    /// How many turns each thread holds, by the thread that took them.
    std::map<const Turn::Holder*, std::size_t> held_;
};

}  // namespace kvaro
