#pragma once

// Errors cross module boundaries as plain texts inside a small result type, never as exceptions.

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace vantorel {

struct Error {
  std::string text;
};

template <class T>
class Result;

namespace result_detail {
template <class R>
struct is_result : std::false_type {};
template <class T>
struct is_result<Result<T>> : std::true_type {};

// Result<U> of f(args...), or Result<void> when f returns nothing.
template <class F, class... Args>
Result<std::invoke_result_t<F, Args...>> wrap(F&& f, Args&&... args) {
  if constexpr (std::is_void_v<std::invoke_result_t<F, Args...>>) {
    std::forward<F>(f)(std::forward<Args>(args)...);
    return {};
  } else {
    return std::forward<F>(f)(std::forward<Args>(args)...);
  }
}
}  // namespace result_detail

// `and_then` runs the next step, itself giving a Result, only on success; `transform` maps the value.
// Either way an error passes through unchanged, so a chain of steps needs no hand-written forwards.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  const std::string& error() const { return std::get<1>(state_).text; }

  template <class F>
  auto and_then(F&& f) const& -> std::invoke_result_t<F, const T&> {
    static_assert(result_detail::is_result<std::invoke_result_t<F, const T&>>::value,
                  "and_then takes a step giving a Result");
    if (!ok()) return Error{error()};
    return std::forward<F>(f)(value());
  }
  template <class F>
  auto transform(F&& f) const& -> Result<std::invoke_result_t<F, const T&>> {
    if (!ok()) return Error{error()};
    return result_detail::wrap(std::forward<F>(f), value());
  }
  // On a Result about to go away, the step takes the value itself: a move-only one too.
  template <class F>
  auto and_then(F&& f) && -> std::invoke_result_t<F, T&&> {
    static_assert(result_detail::is_result<std::invoke_result_t<F, T&&>>::value,
                  "and_then takes a step giving a Result");
    if (!ok()) return Error{error()};
    return std::forward<F>(f)(std::move(*this).value());
  }
  template <class F>
  auto transform(F&& f) && -> Result<std::invoke_result_t<F, T&&>> {
    if (!ok()) return Error{error()};
    return result_detail::wrap(std::forward<F>(f), std::move(*this).value());
  }

 private:
  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error.text)), failed_(true) {}

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  const std::string& error() const { return error_; }

  template <class F>
  auto and_then(F&& f) const -> std::invoke_result_t<F> {
    static_assert(result_detail::is_result<std::invoke_result_t<F>>::value, "and_then takes a step giving a Result");
    if (!ok()) return Error{error()};
    return std::forward<F>(f)();
  }
  template <class F>
  auto transform(F&& f) const -> Result<std::invoke_result_t<F>> {
    if (!ok()) return Error{error()};
    return result_detail::wrap(std::forward<F>(f));
  }

 private:
  std::string error_;
  bool failed_ = false;
};

}  // namespace vantorel
