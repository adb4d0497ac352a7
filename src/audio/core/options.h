// What a caller may ask of mpgReadInfo and of mpgWriteInfo beside the
// fields: no file is touched here.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/core/eight_bit.h"

namespace audio {

// What mpgReadInfo is asked: how to read 8-bit text, and which lists to set
// beside the fields (each value of a field that may have several, every
// frame, the pictures).
struct ReadOptions {
  EightBit how = EightBit::kAuto;
  bool lists = false, frames = false, pictures = false;
  // fields=TITLE,ARTIST: only these variables are set (upper-cased), so that
  // a script that shows four fields pays the interpreter for four.
  std::optional<std::vector<std::string>> fields;
};
// Words in any case: one way of reading 8-bit text ("auto", "latin1", a
// codepage), "lists", "frames", "pictures", "full" (all three),
// "fields=NAME,..." (variables mpgReadInfo sets, at least one). Nothing for
// an unknown word or name.
std::optional<ReadOptions> ParseReadOptions(std::string_view text);

struct WriteOptions {
  bool force_v24 = false;  // a 2.3 tag becomes 2.4
  enum class V1 { kKeep, kWrite, kRemove } v1 = V1::kKeep;
  // The ID3v2 tags before another format's own tags (a FLAC stream's, say),
  // which players of that format do not read: removed.
  bool remove_id3v2 = false;
  int v1_codepage = 0;  // with kWrite: 0 Latin-1, else 1-3
  // How the caller read the 8-bit text it may be writing back: a value
  // equal to what mpgReadInfo reads that way is no change.
  EightBit how = EightBit::kAuto;
  // Fields (TITLE, ..., as mpgReadInfo names them) and frames (by id) to
  // remove, upper-cased.
  std::vector<std::string> remove;
  // sync=0: a new file's folder is not flushed after the rename (a batch that
  // accepts losing an edit, never the file, to a power cut).
  bool flush = true;
};

// Reads the options a REXX user types: words, in any case, such as
// "v24", "v1", "v1=1251", "v1=koi8r", "v1=latin1", "nov1", "noid3v2", "how=latin1",
// "remove=comment,genre", "remove=PRIV", "sync=0" or "sync=1". Nothing for an unknown word.
std::optional<WriteOptions> ParseWriteOptions(std::string_view text);

// Whether `name` (upper case) is a variable mpgReadInfo sets beside the
// lists: a named field, TAGS, or an audio property.
bool IsInfoVariable(std::string_view name);

// How to read 8-bit text, as mpgReadInfo's third argument names it: "auto",
// "latin1", or a codepage (1-3 or a name cpConvert takes).
std::optional<EightBit> ParseEightBit(std::string_view text);

}  // namespace audio
