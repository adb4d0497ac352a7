// The export table and its entry points. Each row is a name, a count
// rule and one operation; each entry point is one call of the shared frame.
#include "rexx/exports.h"

#include "codepage/cp_api.h"
#include "codepage/detect.h"
#include "codepage/exact.h"
#include "control/ctl_api.h"
#include "macro/mac_api.h"
#include "mpeg/info.h"
#include "mpeg/mpg_api.h"
#include "mpeg/write_info.h"
#include "mpeg/write_options.h"
#include "rexx/frame.h"
#include "text/case.h"
#include "rexx/load_funcs.h"

namespace rexx {

namespace {

using mpeg::TagFile;
using mpeg::api::Field;
using macro::MacroEngine;
using control::ControlFile;
using RC = ReturnCode;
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
    return RexxVariablePool(&block) != RXSHV_BADN;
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

// mpgReadInfo's variables go to the caller in one request: a chain of
// blocks, one a variable. Nothing is set unless the file was read.
RC ReadInfo(Frame& f) {
  mpeg::id3v2::EightBit how = mpeg::id3v2::EightBit::kAuto;
  if (f.HasArg(2)) {
    std::optional<mpeg::id3v2::EightBit> h = mpeg::ParseEightBit(f.Arg(2));
    if (!h) return RC::kIncorrectCall;
    how = *h;
  }
  std::string stem = StemPrefix(f.Arg(1));
  mpeg::FileInfo info = mpeg::ReadFileInfo(std::string(f.Arg(0)), how);
  if (info.status != 0) {
    f.SetLongResult(std::to_string(info.status) + " " + info.reason);
    return RC::kDone;
  }
  std::vector<std::string> names;
  names.reserve(info.values.size());
  for (const auto& [suffix, value] : info.values) names.push_back(stem + std::string(suffix));
  std::vector<SHVBLOCK> blocks(info.values.size());
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    SHVBLOCK& b = blocks[i];
    b.shvnext = i + 1 < blocks.size() ? &blocks[i + 1] : nullptr;
    b.shvname.strptr = names[i].data();
    b.shvname.strlength = names[i].size();
    b.shvnamelen = names[i].size();
    b.shvvalue.strptr = info.values[i].second.data();
    b.shvvalue.strlength = info.values[i].second.size();
    b.shvvaluelen = info.values[i].second.size();
    b.shvcode = RXSHV_SET;
    b.shvret = 0;
  }
  ULONG rc = RexxVariablePool(blocks.data());
  if (rc & RXSHV_BADN) return RC::kIncorrectCall;
  for (const SHVBLOCK& b : blocks)
    if (b.shvret & RXSHV_BADN) return RC::kIncorrectCall;
  f.SetResult("0");
  return RC::kDone;
}

// mpgWriteInfo takes the fields from the caller's variables, fetched in one
// request; a variable that is not set, or is empty, leaves its field as it is.
RC WriteInfo(Frame& f) {
  std::optional<mpeg::WriteOptions> options = mpeg::ParseWriteOptions(f.HasArg(2) ? f.Arg(2) : std::string_view());
  if (!options) return RC::kIncorrectCall;
  std::string stem = StemPrefix(f.Arg(1));
  constexpr std::size_t kCount = mpeg::kNamedCount;
  constexpr std::size_t kRoom = mpeg::id3v2::kMaxValue + 1;  // one byte more tells a longer value
  std::vector<std::string> names, values(kCount, std::string(kRoom, '\0'));
  std::vector<SHVBLOCK> blocks(kCount);
  for (std::size_t i = 0; i < kCount; ++i) names.push_back(stem + std::string(mpeg::kNamedNames[i]));
  for (std::size_t i = 0; i < kCount; ++i) {
    SHVBLOCK& b = blocks[i];
    b = SHVBLOCK{};
    b.shvnext = i + 1 < kCount ? &blocks[i + 1] : nullptr;
    b.shvname.strptr = names[i].data();
    b.shvname.strlength = names[i].size();
    b.shvnamelen = names[i].size();
    b.shvvalue.strptr = values[i].data();
    b.shvvalue.strlength = kRoom;
    b.shvvaluelen = kRoom;
    b.shvcode = RXSHV_FETCH;
  }
  ULONG rc = RexxVariablePool(blocks.data());
  if (rc & RXSHV_BADN) return RC::kIncorrectCall;
  mpeg::FieldValues fields;
  for (std::size_t i = 0; i < kCount; ++i) {
    const SHVBLOCK& b = blocks[i];
    if (b.shvret & RXSHV_BADN) return RC::kIncorrectCall;
    if (b.shvret & RXSHV_NEWV) continue;  // not set: the field stays as it is
    if ((b.shvret & RXSHV_TRUNC) || b.shvvalue.strlength > mpeg::id3v2::kMaxValue) {
      f.SetLongResult("6 " + std::string(mpeg::kNamedNames[i]) + " longer than " + std::to_string(mpeg::id3v2::kMaxValue) +
                      " bytes");
      return RC::kDone;
    }
    fields[i] = std::string(b.shvvalue.strptr, b.shvvalue.strlength);
  }
  mpeg::WriteResult result = mpeg::WriteFileInfo(std::string(f.Arg(0)), fields, *options);
  f.SetLongResult(result.status == 0 && result.reason.empty() ? std::string("0")
                                                              : std::to_string(result.status) + " " + result.reason);
  return RC::kDone;
}

RC Convert(Frame& f) {
  std::optional<int> from = codepage::ParseEncoding(f.Arg(1));
  std::optional<int> to = codepage::ParseEncoding(f.Arg(2));
  if (!from || !to) return RC::kIncorrectCall;
  f.SetLongResult(codepage::ConvertExact(f.Arg(0), *from, *to));
  return RC::kDone;
}

constexpr Texts Whole = Texts::kWhole;

}  // namespace

constexpr std::array<Export, 41> kExports = {{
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
    {"cpDetect", One,
     [](Frame& f) { f.SetResult(text::IntToText(codepage::DetectEncoding(f.Arg(0)))); return RC::kDone; }, Whole},
}};

std::span<const Export> ExportTable() { return kExports; }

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
}
