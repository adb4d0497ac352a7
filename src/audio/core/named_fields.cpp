/*
 * Collects the values a format's reader finds for each named field and turns them into the one set
 * that is shown. Add cleans and gathers values in the order they come; Finish then joins the
 * lists, splits track and disc numbers from their totals, and derives the year from the date.
 * Finish leaves the gathered values unchanged.
 */
#include "audio/core/named_fields.h"

#include <algorithm>

namespace audio {

namespace {

// Looks at the first four characters only: "2021-05" has a year, "May 2021" has not.
bool HasYear(std::string_view v) {
  if (v.size() < 4) return false;
  for (std::size_t i = 0; i < 4; ++i)
    if (v[i] < '0' || v[i] > '9') return false;
  return true;
}

// As many values of one field as a value keeps at most; the rest would be cut.
constexpr std::size_t kMaxValues = 64;

}  // namespace

bool IsList(Named n) {
  switch (n) {
    case Named::kTitle: case Named::kArtist: case Named::kAlbum: case Named::kGenre:
    case Named::kAlbumArtist: case Named::kComposer: return true;
    default: return false;
  }
}

std::size_t MaxValueOf(Named n) { return n == Named::kLyrics ? kMaxLongValue : kMaxValue; }

// The position in kNamedNames is the enum's value, so both must keep the same order. The match is
// exact, case included.
std::optional<Named> NamedOf(std::string_view name) {
  const auto at = std::find(kNamedNames.begin(), kNamedNames.end(), name);
  if (at == kNamedNames.end()) return std::nullopt;
  return static_cast<Named>(at - kNamedNames.begin());
}

// `values` is filled only for several values, so a single one is taken from `value`.
std::vector<std::string> NamedFields::ListOf(Named n) const {
  const std::vector<std::string>& list = values[static_cast<std::size_t>(n)];
  if (!list.empty()) return list;
  const std::string& one = value[static_cast<std::size_t>(n)];
  return one.empty() ? std::vector<std::string>() : std::vector<std::string>{one};
}

void TrimNumber(std::string& s) {
  while (!s.empty() && s.front() == ' ') s.erase(0, 1);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  bool digits = !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
  // Keeps the last digit, so "007" becomes "7" and "000" becomes "0". Text with anything but
  // digits, such as "A07", loses only its outer spaces.
  if (digits) s.erase(0, std::min(s.find_first_not_of('0'), s.size() - 1));
}

std::string TrackText(std::string_view track, std::string_view tracks) {
  if (tracks.empty()) return std::string(track);
  return std::string(track) + "/" + std::string(tracks);
}

// Values past the limit and those empty after trimming are dropped, so Finish never meets an empty
// value in a list.
void FieldsBuilder::Add(Named n, std::string_view value) {
  std::vector<std::string>& list = values_[static_cast<std::size_t>(n)];
  if (list.size() >= kMaxValues) return;
  std::string v(TrimBlanks(ValidUtf8(value, MaxValueOf(n))));
  if (!v.empty()) list.push_back(std::move(v));
}

NamedFields FieldsBuilder::Finish() {
  NamedFields out;
  auto first = [&](Named n) -> std::string {
    const auto& l = values_[static_cast<std::size_t>(n)];
    return l.empty() ? std::string() : l.front();
  };
  for (std::size_t i = 0; i < kNamedCount; ++i) {
    const Named n = static_cast<Named>(i);
    std::vector<std::string>& list = values_[i];
    if (list.empty()) continue;
    if (IsList(n)) {
      std::string joined;
      for (const std::string& v : list) {
        if (!joined.empty()) joined += "; ";
        joined += v;
        // Enough for the cut below; joining the rest would be wasted work.
        if (joined.size() > MaxValueOf(n)) break;
      }
      out.value[i] = CutUtf8(std::move(joined), MaxValueOf(n));
      if (list.size() > 1) out.values[i] = list;
    } else {
      // A field that is no list shows its first value, and later ones are ignored.
      out.value[i] = list.front();
    }
  }
  // "5/12": track 5 of 12; a total given apart fills in the missing one.
  for (auto [one, of] : {std::pair{Named::kTrack, Named::kTracks}, std::pair{Named::kDisc, Named::kDiscs}}) {
    std::string number = first(one), total = first(of);
    if (std::size_t slash = number.find('/'); slash != std::string::npos) {
      // The total must be taken before the resize cuts it off. One given apart wins: "5/12" with a
      // total of "10" gives 5 and 10.
      if (total.empty()) total = number.substr(slash + 1);
      number.resize(slash);
    }
    // Tabs too: a format's values are trimmed of both.
    number = std::string(TrimBlanks(number));
    total = std::string(TrimBlanks(total));
    TrimNumber(number);
    TrimNumber(total);
    out[one] = number;
    out[of] = total;
    out.values[static_cast<std::size_t>(one)].clear();
    out.values[static_cast<std::size_t>(of)].clear();
  }
  // The year from the date (a year alone is a date too).
  std::string date = first(Named::kDate);
  if (date.empty()) date = first(Named::kYear);
  out[Named::kDate] = date;
  // A date that does not start with four digits is still shown as the date but gives no year.
  out[Named::kYear] = HasYear(date) ? date.substr(0, 4) : std::string();
  out.values[static_cast<std::size_t>(Named::kYear)].clear();
  out.values[static_cast<std::size_t>(Named::kDate)].clear();
  TrimNumber(out[Named::kBpm]);
  return out;
}

}  // namespace audio
