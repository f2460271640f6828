#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

template <typename Signature>
class KFunctionRef;

// A callable borrowed for the length of one call: two words, no allocation,
// never owning what it refers to. The callable must outlive every use.
template <typename Result, typename... Args>
class KFunctionRef<Result(Args...)> {
 public:
  template <typename Callable>
  requires(!std::is_same_v<std::remove_cvref_t<Callable>, KFunctionRef> &&
           std::is_invocable_r_v<Result, Callable&, Args...>)
      KFunctionRef(
          Callable&& callable)  // NOLINT(google-explicit-constructor): passed as a callback
      : object_(const_cast<void*>(static_cast<const void*>(std::addressof(callable)))),
        call_([](void* object, Args... args) -> Result {
          return std::invoke(*static_cast<std::remove_reference_t<Callable>*>(object),
                             std::forward<Args>(args)...);
        }) {}

  Result operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

 private:
  void* object_;
  Result (*call_)(void*, Args...);
};
