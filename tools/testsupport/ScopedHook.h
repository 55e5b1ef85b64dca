// One way for tests to replace a process-wide hook: TScopedHook installs it
// when made and puts the previous one back when it goes, also when an
// assertion ends the test early, so no hook outlives the test that set it.
//
//   TScopedHook box(SetMsgBoxHook, [&](const TMsgBoxCall& C) { ... });  // setter returning the previous
//   TScopedHook err(TApplication::ErrorBoxProc, &RecordError);          // a variable (static member, event)
//   TScopedHook exc(Application->OnException, nullptr);
//
// Header only: it links nothing beyond the hook's own library.
#pragma once
#include <concepts>
#include <functional>
#include <type_traits>
#include <utility>

namespace testsupport {

class TScopedHook {
 public:
  // A hook held in a variable.
  template <class T, class V>
    requires(!std::is_function_v<T> && std::is_assignable_v<T&, V &&>)
  TScopedHook(T& Slot, V&& Value) {
    T previous = std::move(Slot);
    Slot = std::forward<V>(Value);
    FRestore = [&Slot, previous = std::move(previous)]() mutable { Slot = std::move(previous); };
  }

  // A hook installed by a setter that returns the previous one.
  template <class R, class A, class V>
    requires(std::same_as<R, std::remove_cvref_t<A>> && std::is_constructible_v<R, V &&>)
  TScopedHook(R (*Set)(A), V&& Value) {
    R previous = Set(R(std::forward<V>(Value)));
    FRestore = [Set, previous = std::move(previous)]() mutable { Set(std::move(previous)); };
  }

  ~TScopedHook() { FRestore(); }
  TScopedHook(const TScopedHook&) = delete;
  TScopedHook& operator=(const TScopedHook&) = delete;

 private:
  std::function<void()> FRestore;
};

}  // namespace testsupport
