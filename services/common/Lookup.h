#pragma once
// A replaceable, thread-safe function slot through which one part of the
// library finds another at the moment it needs it, never at construction.

#include <mutex>
#include <utility>

namespace plexa {

template <class Function>
class Lookup {
public:
    void set(Function function)
    {
        std::lock_guard lock(mutex_);
        function_ = std::move(function);
    }
    // A copy, so the function runs outside the lock.
    Function get() const
    {
        std::lock_guard lock(mutex_);
        return function_;
    }

private:
    mutable std::mutex mutex_;
    Function function_;
};

} // namespace plexa
