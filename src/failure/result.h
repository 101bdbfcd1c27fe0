// What morvik-send's steps return: a value, or the failure with what to do
// about it. Nothing is thrown and nothing is reported through arguments.
//
//   Result<std::string> bytes = files.readCommandFile();
//   if (!bytes) {
//       report(bytes.failure().text());  // "Permission denied: ..."
//   }
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace morvik {

struct SendFailure {
    std::string reason;  // "Input/output error", "line 3: data bits "9" is not 7 or 8"
    std::string remedy;  // "check the adapter", or "" when there is none to give

    // The reason, then the remedy after ": ".
    [[nodiscard]] std::string text() const {
        return remedy.empty() ? reason : reason + ": " + remedy;
    }
};

template <typename T>
class [[nodiscard]] Result {
  public:
    Result(T value) : state_(std::move(value)) {}
    Result(SendFailure failure) : state_(std::move(failure)) {}

    explicit operator bool() const { return state_.index() == 0; }

    [[nodiscard]] T& value() { return std::get<0>(state_); }
    [[nodiscard]] const T& value() const { return std::get<0>(state_); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    // Only when there is no value.
    [[nodiscard]] const SendFailure& failure() const { return std::get<1>(state_); }

  private:
    std::variant<T, SendFailure> state_;
};

// A step that gives nothing back but may fail.
template <>
class [[nodiscard]] Result<void> {
  public:
    Result() = default;
    Result(SendFailure failure) : failure_(std::move(failure)) {}

    explicit operator bool() const { return !failure_; }

    // Only when the step failed.
    [[nodiscard]] const SendFailure& failure() const { return *failure_; }

  private:
    std::optional<SendFailure> failure_;
};

}  // namespace morvik
