#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <utility>

#include <gdk/gdk.h>

namespace kvaro {

/// The key presses that the view has handed to the page. A press that the page leaves alone comes back from the view
/// to its window and through it to the view again, so each is known by its time and key, and counted once.
class KeyCount {
public:
    void add(const GdkEventKey& key) {
        // Long past any press that the page has not yet answered.
        constexpr guint32 remembered_ms = 60'000;
        while (!recent_.empty() && key.time - recent_.front().first > remembered_ms)
            recent_.pop_front();
        const std::pair press{key.time, key.hardware_keycode};
        if (std::ranges::find(recent_, press) != recent_.end())
            return;
        recent_.push_back(press);
        ++count_;
    }

    /// A page loaded again has counted none.
    void restart() {
        recent_.clear();
        count_ = 0;
    }

    std::int64_t count() const { return count_; }

private:
    std::deque<std::pair<guint32, guint16>> recent_;
    std::int64_t count_ = 0;
};

}  // namespace kvaro
