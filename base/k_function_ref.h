#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

// What a KFunctionRef may refer to: an object (not a plain function; wrap
// one in a lambda) callable with the arguments, other than a reference itself.
template <typename Callable, typename Ref, typename Result, typename... Args>
concept KReferableCallable = !std::is_same_v<std::remove_cvref_t<Callable>, Ref> &&
                             std::is_object_v<std::remove_reference_t<Callable>> &&
                             std::is_invocable_r_v<Result, Callable&, Args...>;

template <typename Signature>
class KFunctionRef;

// A callable borrowed for the length of one call: two words, no allocation,
// never owning what it refers to. The callable must outlive every use.
template <typename Result, typename... Args>
class KFunctionRef<Result(Args...)> {
 public:
  // Implicit, so that a lambda passes where a callback is asked for.
  template <KReferableCallable<KFunctionRef, Result, Args...> Callable>
  KFunctionRef(Callable&& callable)  // NOLINT(google-explicit-constructor)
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
