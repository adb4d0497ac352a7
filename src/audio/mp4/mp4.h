// MP4 (M4A): atoms (a 32-bit size, or 1 and a 64-bit one after the type,
// or 0 for "to the end"), then a four-character type, nested in one
// another. The properties come from the sound track's mdhd and sample
// description, the tags from moov/udta/meta/ilst, one atom per item with
// data atoms in it. One walk over the atoms' headers gives one model,
// which mpgReadInfo shows, mpgReadPicture exports from and mpgWriteInfo
// edits; mdat and pictures are passed over by their sizes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/core/listing.h"
#include "audio/core/random_access.h"
#include "audio/core/write_job.h"

namespace audio::mp4 {

struct Atom {
  std::int64_t at = 0, body = 0, end = 0;
  std::string type;
  bool to_end = false;  // its size was 0: "to the end of what holds it"
  std::int64_t size() const { return end - body; }
};

// The atom at `at`, when its header is whole and it ends by `limit`.
std::optional<Atom> AtomAt(RandomAccessFile& file, std::int64_t at, std::int64_t limit);

// A data atom of an item: its kind (1 UTF-8, 2 UTF-16, 13 JPEG, 14 PNG,
// 21 an integer, 0 binary), and where its payload lies.
struct Data {
  Atom atom;
  std::uint32_t kind = 0;
  std::int64_t payload_at = 0, payload_size = 0;
};

// An item of ilst: each of its atoms in order, the data atoms among them
// listed (FRAME.i), a free-form item's mean and name.
struct Item {
  Atom atom;
  std::string mean, name;
  std::vector<Atom> parts;
  std::vector<std::size_t> datas;  // indexes of the listed data atoms among `parts`
  std::vector<Data> data;          // the same, read
  bool whole = true;               // its atoms fill it
};

struct Sound {
  std::string codec;
  int channels = 0, sample_rate = 0, bits = 0;
  std::uint64_t timescale = 0, duration = 0;
  std::uint32_t bitrate = 0;  // bit/s, from the codec's own description or btrt
  std::uint32_t nominal_kbps = 0;  // AC-3 and E-AC-3: the stream's rate
};

struct Movie {
  std::vector<Atom> top;  // the atoms at the top, as far as they go
  std::string top_damage;  // why they do not reach the end, if they do not
  std::optional<std::size_t> moov;  // the first moov among them
  int moov_count = 0, trak_count = 0;
  // A second moov after the first with nothing but free atoms around it
  // to the end of the file: what a move of moov to the end leaves when the
  // program is killed between its steps. The first is the one read, as
  // players read it; a write takes the second for free room.
  std::optional<std::size_t> leftover_moov;
  bool fragmented = false;  // a moof atom at the top
  bool moov_whole = true;   // moov's atoms fill it
  // The tag atoms the reader reads: udta/meta/ilst, or meta/ilst in moov;
  // without an ilst, the first udta (and its meta), where a new one goes.
  std::optional<Atom> udta, meta, ilst;
  std::int64_t meta_children = 0;  // where meta's atoms start (it is a full atom in MP4, a plain one in some QuickTime files)
  bool tags_whole = true;          // udta's, meta's and ilst's atoms fill them
  std::vector<Item> items;
  Sound sound;
  std::uint64_t movie_timescale = 0, movie_duration = 0;
};

// The movie from `at` to `end`; nothing on a read error.
std::optional<Movie> Read(RandomAccessFile& file, std::int64_t at, std::int64_t end);

// What mpgReadInfo shows.
Listing Show(RandomAccessFile& file, const Movie& m, bool entries);

// Where picture `n` (from 1, as listed: covr's data atoms) lies.
std::optional<Data> FindPicture(const Movie& m, std::size_t n);

// The new bytes of the span.
Planned Write(WriteJob& job);

// "\xA9nam" as "©nam": a key in UTF-8.
std::string KeyText(std::string_view type);
// The key FRAME.i shows for an item: its type's, with mean and name for a
// free-form one.
std::string KeyOf(const Item& item);

}  // namespace audio::mp4
