// Ogg Vorbis and Opus (and, read only, other codecs in Ogg): the first
// logical stream's identification packet says the codec, its second packet
// holds the Vorbis comment, its last page's granule position the length.
// One reader gives one model of the header packets, which mpgReadInfo
// shows, mpgReadPicture exports from and mpgWriteInfo edits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "audio/core/listing.h"
#include "audio/core/random_access.h"
#include "audio/core/write_job.h"
#include "audio/ogg/pages.h"
#include "audio/vorbis/comment.h"

namespace audio::ogg {

enum class Codec { kVorbis, kOpus, kFlac, kSpeex, kOther };

struct Headers {
  Page first;      // the identification packet's page
  std::string id;  // that packet's first bytes
  Codec codec = Codec::kOther;
  // Vorbis's and Opus's comment packet: the comment after its magic
  // ("\x03vorbis", "OpusTags"), when the packet starts with it.
  std::optional<vorbis::Comment> comment;
  std::size_t magic = 0;
};

// The headers of the stream whose first page is at `at`; nothing when
// there is no page there (or on a read error).
std::optional<Headers> Read(RandomAccessFile& file, std::int64_t at, vorbis::Keep keep);

// What mpgReadInfo shows; `end` is where the stream's pages end.
Listing Show(RandomAccessFile& file, const Headers& h, std::int64_t end, bool entries);

// The bytes of picture `n` (from 1, as listed), decoded.
std::optional<std::string> FindPicture(RandomAccessFile& file, const Headers& h, std::size_t n);

// The new bytes of the span (the stream's pages).
Planned Write(WriteJob& job);

}  // namespace audio::ogg
