// What the mpg functions do once the call frame has checked the call: one
// operation on a TagFile each, text in and text out.
#pragma once

#include <memory>
#include <string_view>

#include "mpeg/tag_file.h"
#include "text/text.h"

namespace mpeg::api {

// Null for a mode other than 1 or 2 (after the message line).
std::unique_ptr<TagFile> CreateTag(const text::Text& name, std::string_view mode);

enum class Field { kTitle, kArtist, kAlbum, kComment, kYear };
text::Text GetField(const TagFile& file, Field field);
// Cut to the field's width (30 bytes, 4 for the year); nothing else changes.
void SetField(TagFile& file, Field field, std::string_view value);
text::Text GetGenre(const TagFile& file);
void SetGenre(TagFile& file, std::string_view number);

// Where mpgGetHeader puts its values: the calling program's variables.
class VariablePool {
 public:
  virtual ~VariablePool() = default;
  // False when the interpreter refuses the name.
  virtual bool Set(std::string_view name, std::string_view value) = 0;
};
// Sets STEM.BITRATE ... STEM.RIFFHEADERSIZE in that order; stops at the
// first refused name and returns false.
bool GetHeader(const TagFile& file, std::string_view stem, VariablePool& pool);

text::Text IsThereATag(TagFile& file);
std::string_view GenreToString(std::string_view number);
text::Text StringToGenre(std::string_view name);

}  // namespace mpeg::api
