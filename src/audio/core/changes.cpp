/*
 * Works out which named fields a write request really alters, and how the fields read afterwards.
 * DecideChanges makes the decision, and After and FieldsAfter apply it to the fields shown, so
 * they need the same `shown` it was made from. A field is never both set and removed.
 */
#include "audio/core/changes.h"

#include <algorithm>

namespace audio {

bool Changes::Any() const {
  return std::any_of(set.begin(), set.end(), [](const auto& s) { return s.has_value(); }) ||
         std::any_of(removed.begin(), removed.end(), [](bool r) { return r; });
}

std::vector<std::string> Changes::After(Named n, const NamedFields& shown) const {
  const std::size_t i = static_cast<std::size_t>(n);
  if (set[i]) return *set[i];
  if (removed[i]) return {};
  return shown.ListOf(n);
}

Changes DecideChanges(const NamedFields& shown, const WriteRequest& request, const WriteOptions& options) {
  Changes c;
  for (const std::string& name : options.remove) {
    if (std::optional<Named> named = NamedOf(name)) c.removed[static_cast<std::size_t>(*named)] = true;
    else c.others.push_back(name);
  }
  auto without_empty = [](std::vector<std::string> l) {
    for (std::string& v : l) v = std::string(UpToZero(v));
    std::erase_if(l, [](const std::string& v) { return v.empty(); });
    return l;
  };
  for (std::size_t i = 0; i < kNamedCount; ++i) {
    const Named n = static_cast<Named>(i);
    if (c.removed[i]) {
      // Removing a field that shows nothing is no change. A removal also wins over a value or list
      // in the same request.
      c.removed[i] = !shown.value[i].empty();
      continue;
    }
    const std::optional<std::string>& v = request.values[i];
    // A value that is empty or equal to the one shown falls through to the list.
    if (v && !v->empty() && *v != UpToZero(shown.value[i])) {
      c.set[i] = std::vector<std::string>{*v};
    } else if (IsList(n) && request.lists[i]) {
      // A list read and written back is no change, empty values or not.
      std::vector<std::string> list = without_empty(*request.lists[i]);
      if (!list.empty() && list != without_empty(shown.ListOf(n))) c.set[i] = std::move(list);
    }
  }
  return c;
}

NamedFields FieldsAfter(const NamedFields& shown, const Changes& changes) {
  NamedFields after = shown;
  for (std::size_t i = 0; i < kNamedCount; ++i) {
    if (!changes.Touches(static_cast<Named>(i))) continue;
    std::string joined;
    for (const std::string& v : changes.After(static_cast<Named>(i), shown)) joined += (joined.empty() ? "" : "; ") + v;
    after.value[i] = std::move(joined);
    // The old list would contradict the new value, which holds the whole joined text.
    after.values[i].clear();
  }
  // Done after the loop, so a new date decides the year even if the request set one: "2021-05-03"
  // gives "2021".
  if (changes.set[static_cast<std::size_t>(Named::kDate)]) after[Named::kYear] = after[Named::kDate].substr(0, 4);
  if (changes.removed[static_cast<std::size_t>(Named::kDate)]) after[Named::kYear].clear();
  return after;
}

bool RemovesPictures(const WriteOptions& options) {
  return std::find(options.remove.begin(), options.remove.end(), "PICTURES") != options.remove.end();
}

}  // namespace audio
