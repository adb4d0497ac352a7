#include "audio/mp4/layout.h"

#include <algorithm>

#include "audio/core/bytes.h"

namespace audio::mp4 {

namespace {

// An atom in a buffer: offsets into it.
struct Box {
  std::size_t at = 0, body = 0, end = 0;
  std::string type;
};

// The atom at `at` in `b`, up to `limit`: 32-bit sizes and 64-bit ones.
// Inside moov a size of 0 ("to the end of the file") is no size.
std::optional<Box> BoxAt(std::string_view b, std::size_t at, std::size_t limit) {
  if (limit < at + 8 || limit > b.size()) return std::nullopt;
  Box x;
  x.at = at;
  x.type.assign(b.substr(at + 4, 4));
  std::uint64_t size = Be(b, at, 4);
  x.body = at + 8;
  if (size == 1) {
    if (limit < at + 16) return std::nullopt;
    size = Be(b, at + 8, 8);
    x.body = at + 16;
  }
  if (size < x.body - at || size > limit - at) return std::nullopt;
  x.end = at + static_cast<std::size_t>(size);
  return x;
}

std::vector<Box> Boxes(std::string_view b, std::size_t from, std::size_t end, bool* whole = nullptr) {
  std::vector<Box> out;
  while (from < end && out.size() < 65536) {
    std::optional<Box> x = BoxAt(b, from, end);
    if (!x) break;
    out.push_back(*x);
    from = x->end;
  }
  if (whole != nullptr) *whole = from == end;
  return out;
}

std::string MakeBox(std::string_view type, std::string_view body) { return Be32Bytes(8 + body.size()) + std::string(type) + std::string(body); }
std::string Free(std::int64_t size) { return Be32Bytes(static_cast<std::uint64_t>(size)) + "free" + std::string(static_cast<std::size_t>(size - 8), '\0'); }

// The 32-bit size at `at` in `b` grown by `delta`.
void Grow(std::string& b, std::size_t at, std::int64_t delta) {
  b.replace(at, 4, Be32Bytes(Be(b, at, 4) + static_cast<std::uint64_t>(delta)));
}

// moov with `ilst` as its item list: the old ilst replaced (a free atom
// right after it in meta taking up the difference when it can), or meta
// (and udta) made; the sizes of the atoms around it grown with it.
std::string NewMoov(const Movie& m, const std::string& moov, std::int64_t moov_at, const std::string& ilst) {
  auto in = [&](const Atom& a) { return Box{static_cast<std::size_t>(a.at - moov_at), static_cast<std::size_t>(a.body - moov_at),
                                            static_cast<std::size_t>(a.end - moov_at), a.type}; };
  std::vector<Box> grown;  // udta and meta, where they are
  if (m.udta) grown.push_back(in(*m.udta));
  if (m.meta) grown.push_back(in(*m.meta));
  std::string out;
  std::int64_t delta = 0;
  if (m.ilst) {
    const Box old = in(*m.ilst);
    delta = static_cast<std::int64_t>(ilst.size()) - static_cast<std::int64_t>(old.end - old.body);
    std::size_t replace_end = old.end;
    std::string middle = MakeBox("ilst", ilst);
    const std::vector<Box> in_meta = Boxes(moov, static_cast<std::size_t>(m.meta_children - moov_at), in(*m.meta).end);
    const auto next = std::find_if(in_meta.begin(), in_meta.end(), [&](const Box& b) { return b.at == old.end; });
    if (next != in_meta.end() && (next->type == "free" || next->type == "skip") && next->body - next->at == 8) {
      const std::int64_t room = static_cast<std::int64_t>(next->end - next->at) - delta;
      if (room == 0 || room >= 8) {
        if (room > 0) middle += Free(room);
        replace_end = next->end;
        delta = 0;
      }
    }
    out = moov.substr(0, old.at) + middle + moov.substr(replace_end);
  } else {
    static const std::string kHandler = MakeBox("hdlr", std::string(8, '\0') + "mdirappl" + std::string(9, '\0'));
    std::string made = MakeBox("ilst", ilst);
    std::size_t insert_at = moov.size();
    if (m.meta) {
      insert_at = in(*m.meta).end;
    } else {
      made = MakeBox("meta", std::string(4, '\0') + kHandler + made);
      if (m.udta) insert_at = in(*m.udta).end;
      else made = MakeBox("udta", made);
    }
    delta = static_cast<std::int64_t>(made.size());
    out = moov.substr(0, insert_at) + made + moov.substr(insert_at);
  }
  for (const Box& b : grown) Grow(out, b.at, delta);
  Grow(out, 0, delta);
  return out;
}

// Every chunk offset (stco, co64) of every track moved where `where` says
// (the new place of an old offset, or nothing to leave it: one that points
// at no media data points at nothing either way).
template <class Where>
std::optional<WriteResult> MoveOffsets(std::string& moov, Where&& where) {
  auto damaged = [](const std::string& why) { return Fail(11, "the MP4 file " + why + "; it is left as it is"); };
  std::vector<Box> level;
  for (const Box& b : Boxes(moov, 8, moov.size()))
    if (b.type == "trak") level.push_back(b);
  // Every table on every path trak/mdia/minf/stbl; a track whose atoms
  // cannot be followed may hide one.
  for (const char* type : {"mdia", "minf", "stbl"}) {
    std::vector<Box> next;
    for (const Box& parent : level) {
      bool whole = false;
      for (const Box& b : Boxes(moov, parent.body, parent.end, &whole))
        if (b.type == type) next.push_back(b);
      if (!whole) return damaged("has a track whose atoms cannot be followed");
    }
    level = std::move(next);
  }
  for (const Box& stbl : level) {
    bool whole = false;
    const std::vector<Box> tables = Boxes(moov, stbl.body, stbl.end, &whole);
    if (!whole) return damaged("has a track whose atoms cannot be followed");
    for (const Box& t : tables) {
      if (t.type != "stco" && t.type != "co64") continue;
      const std::size_t width = t.type == "stco" ? 4 : 8;
      if (t.end - t.body < 8) return damaged("has a chunk offset table cut short");
      const std::uint64_t count = Be(moov, t.body + 4, 4);
      if (count > (t.end - t.body - 8) / width) return damaged("has a chunk offset table cut short");
      for (std::uint64_t k = 0; k < count; ++k) {
        const std::size_t p = t.body + 8 + static_cast<std::size_t>(k) * width;
        const std::optional<std::int64_t> moved = where(static_cast<std::int64_t>(Be(moov, p, static_cast<int>(width))));
        if (!moved) continue;
        if (width == 4 && *moved > 0xFFFFFFFF) return Fail(13, "the MP4 file's chunk offsets would pass 4 GB");
        for (std::size_t byte = 0; byte < width; ++byte)
          moov[p + byte] = static_cast<char>(static_cast<std::uint64_t>(*moved) >> (8 * (width - 1 - byte)) & 0xFF);
      }
    }
  }
  return std::nullopt;
}

// The top atoms [from, to) of the span as they are, the media data marked
// as audio.
void KeepTop(const Movie& m, std::size_t from, std::size_t to, Plan& plan) {
  for (std::size_t i = from; i < to; ++i) plan.Old(m.top[i].at, m.top[i].end, m.top[i].type == "mdat");
}

bool IsFree(const Movie& m, std::size_t i) {
  const Atom& a = m.top[i];
  return ((a.type == "free" || a.type == "skip") || m.leftover_moov == i) && a.body - a.at == 8;
}

// The steps that put a moov grown past its room at the end of the file:
// the new moov added there as a free atom (the file as it was, with free
// space at its end), made the moov (two moovs, the old one first, which
// readers take), a moov left by such a move cut short made a free atom,
// the old one made a free atom. The file is whole after each step: the
// first moov is the old one until the last step makes the new one first.
std::vector<Plan> AtTheEnd(const Movie& m, std::int64_t size, std::string moov) {
  moov.replace(4, 4, "free");
  const std::string added = moov + Free(static_cast<std::int64_t>(kPaddingAdded));
  const std::int64_t grown = size + static_cast<std::int64_t>(added.size());
  auto retype = [&](std::int64_t at, std::string_view type) {
    Plan p;
    p.Old(0, at + 4);
    p.New(std::string(type));
    p.Old(at + 8, grown);
    return p;
  };
  std::vector<Plan> steps(1);
  steps[0].Old(0, size);
  steps[0].New(added);
  steps.push_back(retype(size, "moov"));
  if (m.leftover_moov) steps.push_back(retype(m.top[*m.leftover_moov].at, "free"));
  steps.push_back(retype(m.top[*m.moov].at, "free"));
  return steps;
}

}  // namespace

std::optional<WriteResult> Lay(WriteJob& job, const Movie& m, const std::string& moov, const std::string& ilst,
                               Planned& planned) {
  const std::size_t at = *m.moov;
  const Atom& old = m.top[at];
  // A moov of size 0 ("to the end of the file") holds whatever follows it:
  // no writer can put anything after it, nor tell its children from what
  // a tool appended. No encoder writes one.
  if (old.to_end) return Fail(11, "the MP4 file's moov atom gives no size; the file is left as it is");
  std::string new_moov = NewMoov(m, moov, old.at, ilst);
  if (new_moov.size() > 0xFFFFFFFFu) return Fail(13, "the MP4 file's moov atom would be larger than 4 GB");
  // The free atoms right after moov are its room.
  std::size_t after = at + 1;
  while (after < m.top.size() && IsFree(m, after)) ++after;
  const std::int64_t span_end = after > at + 1 ? m.top[after - 1].end : old.end;
  const std::int64_t room = span_end - old.at - static_cast<std::int64_t>(new_moov.size());
  const bool fits = (room == 0 || room >= 8) && room <= 0xFFFFFFFF;
  const std::int64_t span_start = job.span.start, new_start = job.new_start;
  std::int64_t padding = static_cast<std::int64_t>(kPaddingAdded);
  // Before media of some size, as much more as moves it by whole blocks,
  // which file systems that share blocks then share instead of copying.
  if (!fits && job.span.end - span_end >= kShareFrom)
    padding = SharingPadding(span_end, new_start - span_start + old.at + static_cast<std::int64_t>(new_moov.size()), padding);
  const std::string tail = fits ? (room > 0 ? Free(room) : std::string()) : Free(padding);
  // Where the pieces land: the new moov's offsets follow them.
  Plan layout;
  KeepTop(m, 0, at, layout);
  layout.New(std::string(new_moov.size() + tail.size(), '\0'));
  KeepTop(m, after, m.top.size(), layout);
  if (std::optional<WriteResult> failed = MoveOffsets(new_moov, [&](std::int64_t offset) -> std::optional<std::int64_t> {
        if (offset < span_start || offset >= job.span.end) return std::nullopt;
        const std::optional<std::int64_t> rel = NewOffsetOf(layout, offset);
        if (!rel) return std::nullopt;
        return new_start + *rel;
      }))
    return failed;
  Plan& plan = planned.plan;
  KeepTop(m, 0, at, plan);
  plan.New(new_moov + tail);
  KeepTop(m, after, m.top.size(), plan);
  // Grown past its room while the last atom of the file: at the end.
  // Nothing before it moves then, so its offsets are as they were. Not
  // where an atom there says "to the end of the file" (a size of 0): it
  // would hold what is added after it, the new moov too.
  const bool sized = std::none_of(m.top.begin() + static_cast<std::ptrdiff_t>(at), m.top.end(),
                                  [](const Atom& a) { return a.to_end; });
  if (!fits && sized && after == m.top.size() && job.span.end == job.file.size() && new_start == span_start)
    planned.steps = AtTheEnd(m, job.file.size(), new_moov);
  return std::nullopt;
}

}  // namespace audio::mp4
