// What a call to the system that can fail gives back: success, or the reason in Chinese.
//
// Neither type converts to bool: a caller asks ok(), so that a test of the result cannot be
// read the wrong way round. Both are [[nodiscard]]; a result dropped on purpose is cast to
// void with the reason beside it.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace velmora::system_types {

// Why a call failed: what failed and the system's reason, in Chinese, as the user reads it.
struct Failure {
    std::string reason;
};

// The end of a call that gives no value. `return {};` is success; `return Failure{…};` is
// failure.
class [[nodiscard]] Outcome {
public:
    Outcome() = default;
    Outcome(Failure failure) : failure_(std::move(failure)) {}

    bool ok() const { return !failure_; }

    // What failed and why; empty on success.
    const std::string& reason() const {
        static const std::string none;
        return failure_ ? failure_->reason : none;
    }

private:
    std::optional<Failure> failure_;
};

// The end of a call that gives a value: the value, or why there is none.
template <typename T>
class [[nodiscard]] Result {
public:
    Result(const T& value) : state_(std::in_place_index<0>, value) {}
    Result(T&& value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(Failure failure) : state_(std::in_place_index<1>, std::move(failure)) {}

    bool ok() const { return state_.index() == 0; }

    // The value; only when ok().
    T& operator*() { return std::get<0>(state_); }
    const T& operator*() const { return std::get<0>(state_); }
    T* operator->() { return &std::get<0>(state_); }
    const T* operator->() const { return &std::get<0>(state_); }

    // What failed and why; empty on success.
    const std::string& reason() const {
        static const std::string none;
        return ok() ? none : std::get<1>(state_).reason;
    }

    // The failure, to be passed on by a caller that fails for the same reason; only when not
    // ok().
    const Failure& failure() const { return std::get<1>(state_); }

private:
    std::variant<T, Failure> state_;
};

}  // namespace velmora::system_types
