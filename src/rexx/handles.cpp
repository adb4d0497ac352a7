#include "rexx/handles.h"

#include <limits>
#include <mutex>
#include <unordered_map>

namespace rexx {

namespace {

struct Slot {
  internal::Kind kind;
  std::shared_ptr<void> object;
};

struct Table {
  std::mutex mutex;
  std::int32_t last = 0;
  std::unordered_map<std::int32_t, Slot> slots;
};

Table& TheTable() {
  // Never destroyed: objects a script did not free stay alive until the
  // process ends, and no destructor order problem can arise at unload.
  static Table* table = new Table;
  return *table;
}

}  // namespace

namespace internal {

std::int32_t Issue(Kind kind, std::shared_ptr<void> object) {
  Table& t = TheTable();
  std::lock_guard lock(t.mutex);
  if (t.last == std::numeric_limits<std::int32_t>::max()) return 0;
  std::int32_t number = ++t.last;
  t.slots.emplace(number, Slot{kind, std::move(object)});
  return number;
}

std::shared_ptr<void> Find(Kind kind, std::int32_t number) {
  Table& t = TheTable();
  std::lock_guard lock(t.mutex);
  auto it = t.slots.find(number);
  if (it == t.slots.end() || it->second.kind != kind) return nullptr;
  return it->second.object;
}

std::shared_ptr<void> Release(Kind kind, std::int32_t number) {
  Table& t = TheTable();
  std::shared_ptr<void> object;
  {
    std::lock_guard lock(t.mutex);
    auto it = t.slots.find(number);
    if (it == t.slots.end() || it->second.kind != kind) return nullptr;
    object = std::move(it->second.object);
    t.slots.erase(it);
  }
  return object;  // destroyed here or by the caller, outside the lock
}

}  // namespace internal

std::size_t LiveHandleCount() {
  Table& t = TheTable();
  std::lock_guard lock(t.mutex);
  return t.slots.size();
}

}  // namespace rexx
