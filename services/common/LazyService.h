#pragma once
// A lazily built, replaceable service static: the first access of any kind
// (read or assignment) runs the builder exactly once, even when threads race;
// reads and replacements then take the slot's lock.

#include <functional>
#include <memory>
#include <mutex>

namespace plexa {

template <class T>
class LazyService {
public:
    using Builder = std::function<std::shared_ptr<T>()>;

    explicit LazyService(Builder build) : build_(std::move(build)) {}

    std::shared_ptr<T> get()
    {
        buildOnce();
        std::lock_guard lock(mutex_);
        return value_;
    }
    // Builds the default first when nothing was built yet, then replaces it.
    void set(std::shared_ptr<T> value)
    {
        buildOnce();
        std::lock_guard lock(mutex_);
        value_.swap(value);
    }

private:
    void buildOnce()
    {
        std::call_once(once_, [this] {
            auto built = build_();
            std::lock_guard lock(mutex_);
            value_ = std::move(built);
        });
    }

    Builder build_;
    std::once_flag once_;
    std::mutex mutex_;
    std::shared_ptr<T> value_;
};

} // namespace plexa
