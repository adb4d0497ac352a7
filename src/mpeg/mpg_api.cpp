/*
 * Passes text between a caller and a TagFile, converting numbers on the way in and out. Fields and
 * genre are read and changed in memory only: the getters show what TagFile::ReadTag loaded or a
 * setter stored, and a change reaches the file with TagFile::WriteTag. GetField and SetField find
 * a field through the same SlotOf table, while IsThereATag goes to the stream itself.
 */
#include "mpeg/mpg_api.h"

#include "mpeg/genres.h"
#include "text/case.h"
#include "text/convert.h"

namespace mpeg::api {

namespace {

struct FieldSlot {
  text::Text TagFields::*member;
  std::size_t width;
};

FieldSlot SlotOf(Field field) {
  switch (field) {
    case Field::kTitle: return {&TagFields::title, kTextFieldWidth};
    case Field::kArtist: return {&TagFields::artist, kTextFieldWidth};
    case Field::kAlbum: return {&TagFields::album, kTextFieldWidth};
    case Field::kComment: return {&TagFields::comment, kTextFieldWidth};
    case Field::kYear: break;
  }
  return {&TagFields::year, kYearWidth};
}

}  // namespace

std::unique_ptr<TagFile> CreateTag(const text::Text& name, std::string_view mode) {
  return TagFile::Create(name, text::TextToByte(mode));
}

text::Text GetField(const TagFile& file, Field field) { return file.tag().fields.*SlotOf(field).member; }

void SetField(TagFile& file, Field field, std::string_view value) {
  FieldSlot slot = SlotOf(field);
  // The width counts bytes: a 35-byte title keeps its first 30, and a shorter value passes whole.
  file.tag().fields.*slot.member = text::Text::CutFrom(value.substr(0, slot.width));
}

text::Text GetGenre(const TagFile& file) { return text::IntToText(file.tag().fields.genre); }

void SetGenre(TagFile& file, std::string_view number) { file.tag().fields.genre = text::TextToByte(number); }

bool GetHeader(const TagFile& file, std::string_view stem, VariablePool& pool) {
  const HeaderProperties& h = file.tag().header;
  text::Text prefix = text::UpperText(stem);
  // Stems "mp3" and "mp3." end in the same single dot. An empty stem gets none, so the bare
  // suffixes become the names.
  if (!prefix.empty() && prefix.view().back() != '.') prefix.PushBack('.');
  const struct {
    std::string_view suffix;
    text::Text value;
  } variables[] = {
      {"BITRATE", text::IntToText(h.bit_rate)},
      {"SAMPLERATE", text::IntToText(h.sample_rate)},
      {"MPEGVERSION", text::IntToText(h.mpeg_version)},
      {"LAYER", text::IntToText(h.layer)},
      {"CHANNELMODE", text::Text::CutFrom(kChannelModes[h.channel_mode & 3])},
      {"SIZE", text::IntToText(h.size)},
      {"RIFFHEADERSIZE", text::IntToText(h.riff_header_size)},
  };
  for (const auto& v : variables) {
    text::Text name = prefix;
    name.Append(v.suffix);
    // Variables set before the refused one keep their new values.
    if (!pool.Set(name.view(), v.value.view())) return false;
  }
  return true;
}

text::Text IsThereATag(TagFile& file) { return text::TruthText(file.IsThereATag()); }

// The mpeg:: qualifier is needed: inside this namespace the bare name finds this function, not the
// genre table's.
std::string_view GenreToString(std::string_view number) { return mpeg::GenreToString(text::TextToByte(number)); }

text::Text StringToGenre(std::string_view name) { return text::IntToText(mpeg::StringToGenre(name)); }

}  // namespace mpeg::api
