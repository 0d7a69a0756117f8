// Result<T>: a value or an error text, the way every fallible operation in the program reports.
#pragma once

#include <cassert>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace lumora {

// The error half of a Result; built with Err("text").
struct Error {
  std::string message;
};

inline Error Err(std::string message) {
  return Error{std::move(message)};
}

// E is the error type: Error (a text) for most of the program; a subsystem with richer errors
// (the HTTP client's kinds) names its own.
template <class T, class E = Error>
class [[nodiscard]] Result {
 public:
  Result(T value)
      : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit by design
  Result(E error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & {
    assert(ok() && "value() of a failed Result");
    return std::get<0>(state_);
  }
  const T& value() const& {
    assert(ok() && "value() of a failed Result");
    return std::get<0>(state_);
  }
  T&& value() && {
    assert(ok() && "value() of a failed Result");
    return std::get<0>(std::move(state_));
  }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }

  // The error text for Error, else the error itself.
  const auto& error() const {
    assert(!ok() && "error() of a successful Result");
    if constexpr (std::is_same_v<E, Error>) {
      return std::get<1>(state_).message;
    } else {
      return std::get<1>(state_);
    }
  }
  // Moves the error out so it can be returned from a function of another Result type.
  E take_error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, E> state_;
};

// Result<void>: success carries nothing.
template <class E>
class [[nodiscard]] Result<void, E> {
 public:
  Result() = default;
  Result(E error) : error_(std::move(error)), failed_(true) {}  // NOLINT

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const auto& error() const {
    assert(failed_ && "error() of a successful Result");
    if constexpr (std::is_same_v<E, Error>) {
      return error_.message;
    } else {
      return error_;
    }
  }
  E take_error() && { return std::move(error_); }

 private:
  E error_{};
  bool failed_ = false;
};

using Status = Result<void>;

inline Status Ok() {
  return {};
}

}  // namespace lumora

// Returns the error of a failed Result from the enclosing function.
#define LUMORA_TRY(expr)                                                             \
  do {                                                                               \
    auto&& lumora_try_result_ = (expr);                                              \
    if (!lumora_try_result_.ok()) return std::move(lumora_try_result_).take_error(); \
  } while (0)
