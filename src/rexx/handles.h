// The table that turns handle numbers into live objects. A handle is the
// decimal text of a number that starts at 1 and is never reused while the
// process lives; a number that names no live object of the asked kind is
// simply not found, so a stale or forged handle can never reach memory.
// Safe to use from several threads at once.
#pragma once

#include <cstdint>
#include <memory>

namespace rexx {

namespace internal {
using Kind = const void*;
template <class T>
inline constexpr char kKindTag = 0;
template <class T>
constexpr Kind KindOf() {
  return &kKindTag<T>;
}

// Returns 0 when the table is full (after 2^31 - 1 handles).
std::int32_t Issue(Kind kind, std::shared_ptr<void> object);
std::shared_ptr<void> Find(Kind kind, std::int32_t number);
std::shared_ptr<void> Release(Kind kind, std::int32_t number);
}  // namespace internal

template <class T>
std::int32_t IssueHandle(std::unique_ptr<T> object) {
  return internal::Issue(internal::KindOf<T>(), std::shared_ptr<T>(std::move(object)));
}

// The object stays alive while the returned pointer is held, even if
// another thread frees its handle meanwhile.
template <class T>
std::shared_ptr<T> FindHandle(std::int32_t number) {
  return std::static_pointer_cast<T>(internal::Find(internal::KindOf<T>(), number));
}

// Forgets the handle; the object dies with the last pointer to it.
template <class T>
bool ReleaseHandle(std::int32_t number) {
  return internal::Release(internal::KindOf<T>(), number) != nullptr;
}

std::size_t LiveHandleCount();

}  // namespace rexx
