// What a request changes in the named fields, against what a reader shows
// now, decided once for every format: values set, not empty and not what
// is read; lists that are not the list read (empty values dropped from
// both); fields removed that have a value. Names in `remove=` that are no
// named field (frame ids, PICTURES) are kept in `others`.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "audio/core/named_fields.h"
#include "audio/core/options.h"
#include "audio/core/request.h"

namespace audio {

struct Changes {
  std::array<std::optional<std::vector<std::string>>, kNamedCount> set;
  std::array<bool, kNamedCount> removed{};
  std::vector<std::string> others;
  bool Touches(Named n) const { return set[static_cast<std::size_t>(n)] || removed[static_cast<std::size_t>(n)]; }
  bool Any() const;
  // The field's values after the request: the new ones, none, or `shown`'s.
  std::vector<std::string> After(Named n, const NamedFields& shown) const;
};
Changes DecideChanges(const NamedFields& shown, const WriteRequest& request, const WriteOptions& options);

// The fields as `shown` reads after `changes`: values joined with "; ",
// the year from a new date.
NamedFields FieldsAfter(const NamedFields& shown, const Changes& changes);

// Whether `remove=pictures` was asked: every picture goes first then, and
// PICTURE.i entries only add pictures.
bool RemovesPictures(const WriteOptions& options);

}  // namespace audio
