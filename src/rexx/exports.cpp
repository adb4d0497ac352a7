// The export table and its entry points. Each row is a name, a count
// rule and one operation; each entry point is one call of the shared frame.
#include "rexx/exports.h"

#include <array>
#include <cstring>

#include "codepage/cp_api.h"
#include "codepage/detect.h"
#include "codepage/exact.h"
#include "control/ctl_api.h"
#include "macro/mac_api.h"
#include "audio/read_info.h"
#include "audio/list_files.h"
#include "mpeg/mpg_api.h"
#include "audio/export_picture.h"
#include "audio/write_info.h"
#include "audio/core/options.h"
#include "rexx/frame.h"
#include "rexx/host.h"
#include "text/case.h"
#include "rexx/load_funcs.h"

namespace rexx {

namespace {

using mpeg::TagFile;
using mpeg::api::Field;
using macro::MacroEngine;
using control::ControlFile;
using RC = ReturnCode;

// The variables of a call made through an interpreter's native interface;
// null for SAA calls, whose variables are the interpreter's variable pool.
thread_local VariableHost* t_host = nullptr;

// A chain of variable requests (sets and fetches), answered by the
// variable pool or by the native caller's host as the pool would.
ULONG Pool(SHVBLOCK* chain) {
  if (t_host == nullptr) return RexxVariablePool(chain);
  ULONG all = 0;
  for (SHVBLOCK* b = chain; b != nullptr; b = b->shvnext) {
    std::string_view name(b->shvname.strptr, b->shvname.strlength);
    b->shvret = RXSHV_OK;
    if (b->shvcode == RXSHV_SET) {
      if (!t_host->Set(name, std::string_view(b->shvvalue.strptr, b->shvvalue.strlength))) b->shvret = RXSHV_BADN;
    } else if (b->shvcode == RXSHV_FETCH) {
      std::optional<std::string> value;
      if (!t_host->Fetch(name, value)) {
        b->shvret = RXSHV_BADN;
      } else if (!value) {
        b->shvret = RXSHV_NEWV;
        b->shvvalue.strlength = 0;
      } else {
        std::size_t n = std::min<std::size_t>(value->size(), b->shvvaluelen);
        if (n > 0) std::memcpy(b->shvvalue.strptr, value->data(), n);
        b->shvvalue.strlength = n;
        if (n < value->size()) b->shvret = RXSHV_TRUNC;
      }
    } else {
      b->shvret = RXSHV_BADF;
    }
    all |= b->shvret;
  }
  return all;
}
constexpr ArgCount None = ArgCount::Exactly(0);
constexpr ArgCount One = ArgCount::Exactly(1);
constexpr ArgCount Two = ArgCount::Exactly(2);
constexpr ArgCount Three = ArgCount::Exactly(3);

// Runs `fn` on the object that argument 0 names; a handle that names no
// live object of kind T makes the call incorrect and does nothing else.
template <class T, class Fn>
RC With(Frame& f, Fn&& fn) {
  std::shared_ptr<T> object = f.Object<T>(0);
  if (!object) return RC::kIncorrectCall;
  fn(*object);
  return RC::kDone;
}

template <class T>
RC Issue(Frame& f, std::unique_ptr<T> object) {
  if (!object) return RC::kIncorrectCall;
  std::int32_t handle = IssueHandle(std::move(object));
  if (handle == 0) return RC::kIncorrectCall;
  f.SetResult(text::IntToText(handle));
  return RC::kDone;
}

template <class T>
RC Free(Frame& f) {
  return ReleaseHandle<T>(text::TextToInt(f.Arg(0))) ? RC::kDone : RC::kIncorrectCall;
}

template <Field field>
RC GetField(Frame& f) {
  return With<TagFile>(f, [&](TagFile& t) { f.SetResult(mpeg::api::GetField(t, field)); });
}

template <Field field>
RC SetField(Frame& f) {
  return With<TagFile>(f, [&](TagFile& t) { mpeg::api::SetField(t, field, f.Arg(1)); });
}

// mpgGetHeader's variables go to the calling program through the
// interpreter's variable pool, one request a variable.
class SaaVariablePool final : public mpeg::api::VariablePool {
 public:
  bool Set(std::string_view name, std::string_view value) override {
    text::Text n = text::Text::CutFrom(name), v = text::Text::CutFrom(value);
    SHVBLOCK block{};
    block.shvnext = nullptr;
    block.shvname.strptr = n.data();
    block.shvname.strlength = n.size();
    block.shvnamelen = n.size();
    block.shvvalue.strptr = v.data();
    block.shvvalue.strlength = v.size();
    block.shvvaluelen = v.size();
    block.shvcode = RXSHV_SET;
    block.shvret = 0;
    return Pool(&block) != RXSHV_BADN;
  }
};

RC GetHeader(Frame& f) {
  std::shared_ptr<TagFile> t = f.Object<TagFile>(0);
  if (!t) return RC::kIncorrectCall;
  SaaVariablePool pool;
  return mpeg::api::GetHeader(*t, f.Arg(1), pool) ? RC::kDone : RC::kIncorrectCall;
}

RC X2Y(Frame& f) {
  std::optional<text::Text> converted = codepage::api::X2Y(f.Arg(0), f.Arg(1), f.Arg(2));
  if (!converted) return RC::kIncorrectCall;
  f.SetResult(*converted);
  return RC::kDone;
}


// A stem as mpgGetHeader takes it: upper-cased, a dot added when missing,
// empty for plain variables.
std::string StemPrefix(std::string_view stem) {
  std::string prefix(stem);
  for (char& c : prefix) c = static_cast<char>(text::UpperChar(static_cast<unsigned char>(c)));
  if (!prefix.empty() && prefix.back() != '.') prefix.push_back('.');
  return prefix;
}

// The longest variable name both interpreters take: ooRexx refuses longer
// ones, and a script should not work under one and fail under the other.
constexpr std::size_t kMaxName = 250;

template <typename Names, typename NameOf>
std::optional<std::string> TooLongName(const Names& names, NameOf name_of) {
  for (const auto& n : names) {
    const std::string& name = name_of(n);
    if (name.size() > kMaxName)
      return "14 the variable name " + name.substr(0, 40) + "... is longer than " + std::to_string(kMaxName) + " bytes";
  }
  return std::nullopt;
}

// Variables under a stem set in one request: a chain of blocks, one a
// variable, every name in one buffer with the stem before each suffix (no
// allocation a name, whatever the stem's length). Nothing is set, and the
// result names the variable, when a name would pass kMaxName.
template <typename SuffixOf, typename ValueOf>
RC SetUnder(Frame& f, const std::string& stem, std::size_t count, SuffixOf suffix_of, ValueOf value_of) {
  std::size_t total = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t length = stem.size() + std::string_view(suffix_of(i)).size();
    if (length > kMaxName) {
      const std::vector<std::string> name{stem + std::string(suffix_of(i))};
      f.SetLongResult(*TooLongName(name, [](const std::string& n) -> const std::string& { return n; }));
      return RC::kDone;
    }
    total += length;
  }
  // A native caller's host takes the names as stem and tails.
  if (t_host != nullptr) {
    thread_local std::vector<VariableHost::Assignment> t_vars;
    std::vector<VariableHost::Assignment>& vars = t_vars;  // one lookup of the thread's copy
    vars.clear();
    vars.reserve(count);
    for (std::size_t i = 0; i < count; ++i) vars.emplace_back(std::string_view(suffix_of(i)), std::string_view(value_of(i)));
    const bool ok = t_host->SetUnder(stem, vars);
    if (vars.capacity() > 4096) std::vector<VariableHost::Assignment>().swap(vars);
    return ok ? RC::kDone : RC::kIncorrectCall;
  }
  // Kept from call to call on this thread: a folder's files are read one
  // after another, each setting as many variables. Taken by reference once:
  // each use of a thread_local object by name is a lookup of the thread's
  // copy.
  thread_local std::string t_names;
  thread_local std::vector<SHVBLOCK> t_blocks;
  std::string& names = t_names;
  std::vector<SHVBLOCK>& blocks = t_blocks;
  names.resize(total);
  blocks.resize(count);
  char* at = names.data();
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& value = value_of(i);
    const std::string_view suffix(suffix_of(i));
    char* name = at;
    std::memcpy(at, stem.data(), stem.size());
    at += stem.size();
    std::memcpy(at, suffix.data(), suffix.size());
    at += suffix.size();
    SHVBLOCK& b = blocks[i];
    b.shvnext = i + 1 < count ? &blocks[i + 1] : nullptr;
    b.shvname.strptr = name;
    b.shvname.strlength = static_cast<std::size_t>(at - name);
    b.shvnamelen = b.shvname.strlength;
    b.shvvalue.strptr = const_cast<char*>(value.data());
    b.shvvalue.strlength = value.size();
    b.shvvaluelen = value.size();
    b.shvcode = RXSHV_SET;
    b.shvret = 0;
  }
  const bool refused = count > 0 && (Pool(blocks.data()) & RXSHV_BADN);
  // A long listing lets its room go rather than keep it for the thread's life.
  if (names.capacity() > (64u << 10)) std::string().swap(names);
  if (blocks.capacity() > 4096) std::vector<SHVBLOCK>().swap(blocks);
  return refused ? RC::kIncorrectCall : RC::kDone;
}

// mpgReadInfo's variables go to the caller in one request. Nothing is set
// unless the file was read.
RC ReadInfo(Frame& f) {
  std::optional<audio::ReadOptions> options = audio::ParseReadOptions(f.HasArg(2) ? f.Arg(2) : std::string_view());
  if (!options) return RC::kIncorrectCall;
  std::string stem = StemPrefix(f.Arg(1));
  audio::FileInfo info = audio::ReadFileInfo(std::string(f.Arg(0)), *options);
  if (info.status != 0) {
    f.SetLongResult(std::to_string(info.status) + " " + info.reason);
    return RC::kDone;
  }
  const std::size_t values = info.values.size();
  RC rc = SetUnder(
      f, stem, values + info.lists.size(),
      [&](std::size_t i) -> std::string_view {
        return i < values ? std::string_view(info.values[i].first) : std::string_view(info.lists[i - values].first);
      },
      [&](std::size_t i) -> const std::string& { return i < values ? info.values[i].second : info.lists[i - values].second; });
  if (rc == RC::kDone && !f.has_result()) f.SetResult("0");
  return rc;
}

// mpgListFiles: the audio files under the paths given, as stem.1 ..., and
// what could not be walked; the count as the result. Only numbered tails
// for the files: Regina makes new variables through this interface ever
// slower when a stem mixes thousands of numbered tails with thousands of
// others (stem.i.FORMAT took 0.15 s for 3,000 files, 1.5 s for 10,000).
RC ListFiles(Frame& f) {
  std::vector<std::string_view> args = f.AllWhole();
  if (f.count() < 2 || !f.HasArg(0) || f.Arg(0).empty()) return RC::kIncorrectCall;
  const std::string stem = StemPrefix(args.front());
  args.erase(args.begin());
  audio::FoundFiles listing = audio::ListAudioFiles(args);
  std::vector<std::pair<std::string, std::string>> vars;
  vars.reserve(listing.files.size() + listing.problems.size() + 2);
  vars.emplace_back("0", std::to_string(listing.files.size()));
  for (std::size_t i = 0; i < listing.files.size(); ++i) vars.emplace_back(std::to_string(i + 1), std::move(listing.files[i]));
  vars.emplace_back("PROBLEM.0", std::to_string(listing.problems.size()));
  for (std::size_t i = 0; i < listing.problems.size(); ++i)
    vars.emplace_back("PROBLEM." + std::to_string(i + 1), std::move(listing.problems[i]));
  RC rc = SetUnder(
      f, stem, vars.size(), [&](std::size_t i) -> const std::string& { return vars[i].first; },
      [&](std::size_t i) -> const std::string& { return vars[i].second; });
  if (rc == RC::kDone && !f.has_result()) f.SetResult(std::to_string(listing.files.size()));
  return rc;
}

// The caller's variables, fetched in one request: each name's value, or
// nothing for one not set. `room` bounds each value; a longer one is
// reported by its name.
struct Fetch {
  std::string name;
  std::size_t room;
  std::optional<std::string> value;
  bool too_long = false;
};

bool FetchAll(std::vector<Fetch>& wanted) {
  if (wanted.empty()) return true;
  // One block for every value, one byte more each to tell a longer value;
  // left as it comes (the lyrics' 64 KiB of room would otherwise be
  // cleared at every call).
  std::size_t total = 0;
  for (const Fetch& w : wanted) total += w.room + 1;
  std::unique_ptr<char[]> room = std::make_unique_for_overwrite<char[]>(total);
  std::vector<SHVBLOCK> blocks(wanted.size());
  char* at = room.get();
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    SHVBLOCK& b = blocks[i];
    b = SHVBLOCK{};
    b.shvnext = i + 1 < wanted.size() ? &blocks[i + 1] : nullptr;
    b.shvname.strptr = wanted[i].name.data();
    b.shvname.strlength = wanted[i].name.size();
    b.shvnamelen = wanted[i].name.size();
    b.shvvalue.strptr = at;
    b.shvvalue.strlength = wanted[i].room + 1;
    b.shvvaluelen = wanted[i].room + 1;
    b.shvcode = RXSHV_FETCH;
    at += wanted[i].room + 1;
  }
  ULONG rc = Pool(blocks.data());
  if (rc & RXSHV_BADN) return false;
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    const SHVBLOCK& b = blocks[i];
    if (b.shvret & RXSHV_NEWV) continue;  // not set
    wanted[i].too_long = (b.shvret & RXSHV_TRUNC) || b.shvvalue.strlength > wanted[i].room;
    wanted[i].value = std::string(b.shvvalue.strptr, std::min<std::size_t>(b.shvvalue.strlength, wanted[i].room));
  }
  return true;
}

// A list's count as a program sets it (ARTIST.0, FRAME.0): a whole number
// up to a bound.
constexpr std::size_t kMaxEntries = 10000;
std::optional<std::size_t> Count(const std::string& text) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  std::size_t n = static_cast<std::size_t>(std::stoul(text));
  if (n > kMaxEntries) return std::nullopt;
  return n;
}

// mpgWriteInfo takes the fields from the caller's variables, fetched in at
// most two requests (the values and the lists' counts, then the lists'
// entries); a variable that is not set, or is empty, leaves its field as it
// is.
RC WriteInfo(Frame& f) {
  std::optional<audio::WriteOptions> options = audio::ParseWriteOptions(f.HasArg(2) ? f.Arg(2) : std::string_view());
  if (!options) return RC::kIncorrectCall;
  const std::string stem = StemPrefix(f.Arg(1));
  constexpr std::size_t kCount = audio::kNamedCount;
  auto room = [](std::size_t i) { return audio::MaxValueOf(static_cast<audio::Named>(i)); };
  auto result = [&](std::string text) {
    f.SetLongResult(std::move(text));
    return RC::kDone;
  };
  std::vector<Fetch> first;
  first.reserve(2 * kCount + 2);
  for (std::size_t i = 0; i < kCount; ++i) first.push_back({stem + std::string(audio::kNamedNames[i]), room(i), {}});
  for (std::size_t i = 0; i < kCount; ++i)
    if (audio::IsList(static_cast<audio::Named>(i))) first.push_back({stem + std::string(audio::kNamedNames[i]) + ".0", 16, {}});
  first.push_back({stem + "FRAME.0", 16, {}});
  first.push_back({stem + "PICTURE.0", 16, {}});
  auto name_of = [](const Fetch& e) -> const std::string& { return e.name; };
  if (std::optional<std::string> refused = TooLongName(first, name_of)) return result(std::move(*refused));
  if (!FetchAll(first)) return RC::kIncorrectCall;
  audio::WriteRequest request;
  for (std::size_t i = 0; i < kCount; ++i) {
    if (first[i].too_long)
      return result("6 " + std::string(audio::kNamedNames[i]) + " longer than " + std::to_string(room(i)) + " bytes");
    request.values[i] = std::move(first[i].value);
  }
  // The counts; then every entry they name, in one request.
  std::vector<Fetch> second;
  std::vector<std::pair<std::size_t, std::size_t>> lists;  // named field, count
  std::size_t at = kCount, frames = 0, pictures = 0;
  for (std::size_t i = 0; i < kCount; ++i) {
    if (!audio::IsList(static_cast<audio::Named>(i))) continue;
    const Fetch& c = first[at++];
    if (!c.value || c.value->empty()) continue;  // not set, or emptied with the stem: no list
    std::optional<std::size_t> n = Count(*c.value);
    if (!n) return result("14 " + std::string(audio::kNamedNames[i]) + ".0 is not a count from 0 to 10000");
    lists.emplace_back(i, *n);
    for (std::size_t k = 1; k <= *n; ++k)
      second.push_back({stem + std::string(audio::kNamedNames[i]) + "." + std::to_string(k), room(i), {}});
  }
  Fetch& frame_count = first[at++];
  Fetch& picture_count = first[at++];
  if (frame_count.value && frame_count.value->empty()) frame_count.value.reset();
  if (picture_count.value && picture_count.value->empty()) picture_count.value.reset();
  if (frame_count.value) {
    std::optional<std::size_t> n = Count(*frame_count.value);
    if (!n) return result("14 FRAME.0 is not a count from 0 to 10000");
    frames = *n;
    for (std::size_t k = 1; k <= frames; ++k)
      for (const char* part : {"ID", "DESC", "LANG", "TEXT"})
        second.push_back({stem + "FRAME." + std::to_string(k) + "." + part,
                          std::string_view(part) == "TEXT" ? audio::kMaxLongValue : audio::kMaxValue,
                          {}});
  }
  if (picture_count.value) {
    std::optional<std::size_t> n = Count(*picture_count.value);
    if (!n) return result("14 PICTURE.0 is not a count from 0 to 10000");
    pictures = *n;
    for (std::size_t k = 1; k <= pictures; ++k)
      for (const char* part : {"TYPE", "DESC", "FILE"})
        second.push_back({stem + "PICTURE." + std::to_string(k) + "." + part, audio::kMaxValue, {}});
  }
  if (std::optional<std::string> refused = TooLongName(second, name_of)) return result(std::move(*refused));
  if (!FetchAll(second)) return RC::kIncorrectCall;
  for (const Fetch& e : second)
    if (e.too_long) return result("6 " + e.name.substr(stem.size()) + " longer than " + std::to_string(e.room) + " bytes");
  std::size_t next = 0;
  auto take = [&]() { return std::move(second[next++].value); };
  for (const auto& [field, n] : lists) {
    std::vector<std::string> list;
    for (std::size_t k = 0; k < n; ++k) list.push_back(take().value_or(""));
    request.lists[field] = std::move(list);
  }
  if (frame_count.value) {
    request.frames.emplace();
    for (std::size_t k = 0; k < frames; ++k) {
      audio::FrameChange c;
      c.id = take();
      c.desc = take();
      c.lang = take();
      c.text = take();
      request.frames->push_back(std::move(c));
    }
  }
  if (picture_count.value) {
    request.pictures.emplace();
    for (std::size_t k = 0; k < pictures; ++k) {
      audio::PictureChange c;
      c.type = take();
      c.desc = take();
      c.file = take();
      request.pictures->push_back(std::move(c));
    }
  }
  audio::WriteResult written = audio::WriteFileInfo(std::string(f.Arg(0)), request, *options);
  return result(written.status == 0 && written.reason.empty() ? std::string("0")
                                                              : std::to_string(written.status) + " " + written.reason);
}

// mpgReadPicture(file, n, outfile): the n-th picture's bytes in a file.
RC ReadPicture(Frame& f) {
  std::string_view n = f.Arg(1);
  long number = n.empty() || n.size() > 9 || n.find_first_not_of("0123456789") != std::string_view::npos
                    ? -1
                    : std::stol(std::string(n));
  audio::PictureResult r = audio::ExportPicture(std::string(f.Arg(0)), number, std::string(f.Arg(2)));
  if (r.status == 14 && number < 0) r.reason = "no picture " + std::string(n);  // as the program wrote it
  f.SetLongResult(r.status == 0 ? std::string("0") : std::to_string(r.status) + " " + r.reason);
  return RC::kDone;
}

RC Convert(Frame& f) {
  std::optional<int> from = codepage::ParseEncoding(f.Arg(1));
  std::optional<int> to = codepage::ParseEncoding(f.Arg(2));
  if (!from || !to) return RC::kIncorrectCall;
  f.SetLongResult(codepage::ConvertExact(f.Arg(0), *from, *to));
  return RC::kDone;
}

// One decision for every text given: cpDetect's arguments (an omitted one
// counts as none).
RC Detect(Frame& f) {
  f.SetResult(text::IntToText(codepage::DetectTogether(f.AllWhole()).encoding));
  return RC::kDone;
}

// cpDetectAll: the texts of a stem, stem.1 to stem.n with n in stem.0 (the
// titles of an album, gathered in a loop), decided as one; the answer and
// how sure it is. The first 1 KiB of each text weighs: more tells nothing
// new, and 10,000 texts take 10 MB at most while they are read.
RC DetectAll(Frame& f) {
  const std::string stem = StemPrefix(f.Arg(0));
  if (stem.empty()) return RC::kIncorrectCall;
  std::vector<Fetch> count{{stem + "0", 16, {}}};
  auto name_of = [](const Fetch& e) -> const std::string& { return e.name; };
  if (TooLongName(count, name_of) || !FetchAll(count) || !count[0].value) return RC::kIncorrectCall;
  std::optional<std::size_t> n = Count(*count[0].value);
  if (!n) return RC::kIncorrectCall;
  std::vector<Fetch> entries;
  entries.reserve(*n);
  for (std::size_t k = 1; k <= *n; ++k) entries.push_back({stem + std::to_string(k), 1024, {}});
  if (TooLongName(entries, name_of) || !FetchAll(entries)) return RC::kIncorrectCall;
  std::vector<std::string_view> texts;
  texts.reserve(entries.size());
  for (const Fetch& e : entries)
    if (e.value) texts.push_back(*e.value);
  const codepage::Decision d = codepage::DetectTogether(texts);
  f.SetResult(std::to_string(d.encoding) + " " + std::to_string(d.sure));
  return RC::kDone;
}

constexpr Texts Whole = Texts::kWhole;

}  // namespace

constexpr std::array<Export, 44> kExports = {{
    {"sntLoadFuncs", None, [](Frame&) { RegisterFunctions(); return RC::kDone; }},
    {"cpDetermineCodepage", ArgCount::AtLeast(1),
     [](Frame& f) { f.SetResult(codepage::api::DetermineCodepage(f.Arg(0))); return RC::kDone; }},
    {"cpX2Y", Three, &X2Y},
    {"mpgCreateTag", Two, [](Frame& f) { return Issue(f, mpeg::api::CreateTag(f.ArgText(0), f.Arg(1))); }},
    {"mpgFreeTag", One, &Free<TagFile>},
    {"mpgReadTag", One, [](Frame& f) { return With<TagFile>(f, [](TagFile& t) { t.ReadTag(); }); }},
    {"mpgGetArtist", One, &GetField<Field::kArtist>},
    {"mpgGetTitle", One, &GetField<Field::kTitle>},
    {"mpgGetAlbum", One, &GetField<Field::kAlbum>},
    {"mpgGetComment", One, &GetField<Field::kComment>},
    {"mpgGetYear", One, &GetField<Field::kYear>},
    {"mpgGetGenre", One,
     [](Frame& f) { return With<TagFile>(f, [&](TagFile& t) { f.SetResult(mpeg::api::GetGenre(t)); }); }},
    {"mpgGetHeader", Two, &GetHeader},
    {"mpgSetArtist", Two, &SetField<Field::kArtist>},
    {"mpgSetTitle", Two, &SetField<Field::kTitle>},
    {"mpgSetAlbum", Two, &SetField<Field::kAlbum>},
    {"mpgSetComment", Two, &SetField<Field::kComment>},
    {"mpgSetYear", Two, &SetField<Field::kYear>},
    {"mpgSetGenre", Two,
     [](Frame& f) { return With<TagFile>(f, [&](TagFile& t) { mpeg::api::SetGenre(t, f.Arg(1)); }); }},
    {"mpgWriteTag", One, [](Frame& f) { return With<TagFile>(f, [](TagFile& t) { t.WriteTag(); }); }},
    {"mpgGenreToString", One,
     [](Frame& f) { f.SetResult(mpeg::api::GenreToString(f.Arg(0))); return RC::kDone; }},
    {"mpgStringToGenre", One,
     [](Frame& f) { f.SetResult(mpeg::api::StringToGenre(f.Arg(0))); return RC::kDone; }},
    {"mpgIsThereATag", One,
     [](Frame& f) { return With<TagFile>(f, [&](TagFile& t) { f.SetResult(mpeg::api::IsThereATag(t)); }); }},
    {"macCreateEngine", None, [](Frame& f) { return Issue(f, macro::api::CreateEngine()); }},
    {"macFreeEngine", One, &Free<MacroEngine>},
    {"macAddAdditionalMacros", One,
     [](Frame& f) { return With<MacroEngine>(f, [](MacroEngine& e) { macro::api::AddAdditionalMacros(e); }); }},
    {"macAddMacro", Three,
     [](Frame& f) { return With<MacroEngine>(f, [&](MacroEngine& e) { macro::api::AddMacro(e, f.Arg(1), f.Arg(2)); }); }},
    {"macProcess", Two,
     [](Frame& f) { return With<MacroEngine>(f, [&](MacroEngine& e) { f.SetResult(macro::api::Process(e, f.Arg(1))); }); }},
    {"macEmptyLine", One,
     [](Frame& f) { return With<MacroEngine>(f, [&](MacroEngine& e) { f.SetResult(macro::api::EmptyLine(e)); }); }},
    {"ctlCreate", One, [](Frame& f) { return Issue(f, control::api::Create(f.ArgText(0))); }},
    {"ctlGetValue", Two,
     [](Frame& f) { return With<ControlFile>(f, [&](ControlFile& c) { f.SetResult(control::api::GetValue(c, f.Arg(1))); }); }},
    {"ctlGetMValue", Three, [](Frame& f) {
       return With<ControlFile>(f, [&](ControlFile& c) { f.SetResult(control::api::GetMValue(c, f.Arg(1), f.Arg(2))); });
     }},
    {"ctlWasExist", One,
     [](Frame& f) { return With<ControlFile>(f, [&](ControlFile& c) { f.SetResult(control::api::WasExist(c)); }); }},
    {"ctlExistKey", Two,
     [](Frame& f) { return With<ControlFile>(f, [&](ControlFile& c) { f.SetResult(control::api::ExistKey(c, f.Arg(1))); }); }},
    {"ctlFree", One, &Free<ControlFile>},
    // Extensions: texts of any length.
    {"cpConvert", Three, &Convert, Whole},
    {"mpgReadInfo", ArgCount{2, 3}, &ReadInfo, Whole},
    {"mpgWriteInfo", ArgCount{2, 3}, &WriteInfo, Whole},
    {"mpgGetTrack", One,
     [](Frame& f) { return With<TagFile>(f, [&](TagFile& t) { f.SetResult(text::IntToText(t.tag().fields.track)); }); }},
    {"mpgSetTrack", Two,
     [](Frame& f) { return With<TagFile>(f, [&](TagFile& t) { t.tag().fields.track = text::TextToByte(f.Arg(1)); }); }},
    {"cpDetect", ArgCount::AtLeast(1), &Detect, Whole},
    {"mpgReadPicture", Three, &ReadPicture, Whole},
    {"cpDetectAll", One, &DetectAll},
    {"mpgListFiles", ArgCount::AtLeast(2), &ListFiles, Whole},
}};

std::span<const Export> ExportTable() { return kExports; }

std::size_t ExportCount() { return kExports.size(); }
const char* ExportName(std::size_t index) { return index < kExports.size() ? kExports[index].name : nullptr; }

static_assert(kMaxFixedArgs == Frame::kMaxReadArgs, "the native routines declare as many arguments as a frame reads");

ExportShape ShapeOf(std::size_t index) {
  if (index >= kExports.size()) return {};
  const Export& e = kExports[index];
  const bool any = e.count.max > Frame::kMaxReadArgs;
  return {any ? 0 : e.count.max, any, e.texts == Texts::kBounded};
}

int CallExport(std::size_t index, std::span<const ArgView> args, VariableHost& variables, std::string& result) noexcept {
  result.clear();
  if (index >= kExports.size() || args.size() > 0xFFFFFFFFu) return static_cast<int>(RC::kIncorrectCall);
  std::array<RXSTRING, Frame::kMaxReadArgs> firsts{};
  std::vector<RXSTRING> more;
  PRXSTRING argv = firsts.data();
  if (args.size() > firsts.size()) {
    more.resize(args.size());
    argv = more.data();
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    argv[i].strptr = const_cast<char*>(args[i].data);
    argv[i].strlength = args[i].size;
  }
  VariableHost* outer = t_host;
  t_host = &variables;
  RC rc = RunFrameInto(kExports[index], static_cast<ULONG>(args.size()), argv, result);
  t_host = outer;
  return static_cast<int>(rc);
}

namespace {
const PackageApi kPackageApi{sizeof(PackageApi), &ExportCount, &ExportName, &ShapeOf, &CallExport};
}  // namespace

}  // namespace rexx

#define SNT_EXPORT(index, fn)                                                                       \
  static_assert(std::string_view(rexx::kExports[index].name) == #fn, "export table out of order"); \
  APIRET APIENTRY fn(PCSZ, ULONG argc, PRXSTRING argv, PCSZ, PRXSTRING result) {                  \
    return rexx::RunFrame(rexx::kExports[index], argc, argv, result);                             \
  }

extern "C" {
SNT_EXPORT(0, sntLoadFuncs)
SNT_EXPORT(1, cpDetermineCodepage)
SNT_EXPORT(2, cpX2Y)
SNT_EXPORT(3, mpgCreateTag)
SNT_EXPORT(4, mpgFreeTag)
SNT_EXPORT(5, mpgReadTag)
SNT_EXPORT(6, mpgGetArtist)
SNT_EXPORT(7, mpgGetTitle)
SNT_EXPORT(8, mpgGetAlbum)
SNT_EXPORT(9, mpgGetComment)
SNT_EXPORT(10, mpgGetYear)
SNT_EXPORT(11, mpgGetGenre)
SNT_EXPORT(12, mpgGetHeader)
SNT_EXPORT(13, mpgSetArtist)
SNT_EXPORT(14, mpgSetTitle)
SNT_EXPORT(15, mpgSetAlbum)
SNT_EXPORT(16, mpgSetComment)
SNT_EXPORT(17, mpgSetYear)
SNT_EXPORT(18, mpgSetGenre)
SNT_EXPORT(19, mpgWriteTag)
SNT_EXPORT(20, mpgGenreToString)
SNT_EXPORT(21, mpgStringToGenre)
SNT_EXPORT(22, mpgIsThereATag)
SNT_EXPORT(23, macCreateEngine)
SNT_EXPORT(24, macFreeEngine)
SNT_EXPORT(25, macAddAdditionalMacros)
SNT_EXPORT(26, macAddMacro)
SNT_EXPORT(27, macProcess)
SNT_EXPORT(28, macEmptyLine)
SNT_EXPORT(29, ctlCreate)
SNT_EXPORT(30, ctlGetValue)
SNT_EXPORT(31, ctlGetMValue)
SNT_EXPORT(32, ctlWasExist)
SNT_EXPORT(33, ctlExistKey)
SNT_EXPORT(34, ctlFree)
SNT_EXPORT(35, cpConvert)
SNT_EXPORT(36, mpgReadInfo)
SNT_EXPORT(37, mpgWriteInfo)
SNT_EXPORT(38, mpgGetTrack)
SNT_EXPORT(39, mpgSetTrack)
SNT_EXPORT(40, cpDetect)
SNT_EXPORT(41, mpgReadPicture)
SNT_EXPORT(42, cpDetectAll)
SNT_EXPORT(43, mpgListFiles)
}

extern "C" SNT_API const rexx::PackageApi* sntPackageApi() { return &rexx::kPackageApi; }
