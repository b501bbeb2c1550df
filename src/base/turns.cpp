/*
 * Grants places through a queue, with one mutex over the queue, the running count and the turns
 * per thread. take() queues the caller until its entry is first and a place is free. Destroying a
 * Turn lowers the counts and wakes the first waiter, which wakes the next as it leaves.
 */
#include "base/turns.h"

#include <utility>

#include "base/cancellation.h"

namespace kvaro {

/// Stands for a thread: unlike its id, never the same for a later one.
struct Turns::Turn::Holder {};

std::shared_ptr<const Turns::Turn::Holder> Turns::Turn::this_thread_holder() {
    thread_local const auto holder = std::make_shared<const Holder>();
    return holder;
}

Turns::Turn::Turn(Turns& turns, std::shared_ptr<const Holder> holder) : turns_(&turns), holder_(std::move(holder)) {}

// Empties the holder of `other`, so that its destructor gives nothing back and the place is
// counted once.
Turns::Turn::Turn(Turn&& other) noexcept : turns_(other.turns_), holder_(std::move(other.holder_)) {}

Turns::Turn::~Turn() {
    if (holder_)
        turns_->give_back(holder_.get());
}

Result<Turns::Turn> Turns::take() {
    auto holder = Turn::this_thread_holder();
    std::unique_lock lock(mutex_);
    // A thread with a place skips both queue and limit, so `running_` can pass `most_`.
    if (!held_.contains(holder.get())) {
        const auto place = waiting_.emplace(waiting_.end());
        const bool is_given = place->woken.wait(lock, current_stop_token(),
                                                [&] { return place == waiting_.begin() && running_ < most_; });
        waiting_.erase(place);
        // After a cancelled wait, or when several places are free, the next waiter may be able to
        // go at once.
        wake_the_first();
        if (!is_given)
            return cancelled();
    }
    ++running_;
    ++held_[holder.get()];
    return Turn(*this, std::move(holder));
}

std::size_t Turns::running() const {
    const std::scoped_lock lock(mutex_);
    return running_;
}

std::size_t Turns::waiting() const {
    const std::scoped_lock lock(mutex_);
    return waiting_.size();
}

void Turns::give_back(const Turn::Holder* holder) {
    const std::scoped_lock lock(mutex_);
    --running_;
    if (const auto entry = held_.find(holder); --entry->second == 0)
        held_.erase(entry);
    wake_the_first();
}

void Turns::wake_the_first() {
    if (!waiting_.empty())
        waiting_.front().woken.notify_one();
}

}  // namespace kvaro
