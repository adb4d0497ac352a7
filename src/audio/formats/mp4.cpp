// MP4 (M4A): atoms (a 32-bit size, or 1 and a 64-bit one after the type,
// or 0 for "to the end", then a four-character type) nested in one another.
// The properties come from the sound track's mdhd and sample description,
// the tags from moov/udta/meta/ilst, one atom per item with data atoms in
// it. Only the atoms on those paths are read; mdat is passed over.
#include <cmath>

#include "audio/formats/other.h"
#include "audio/id3v2/fields.h"
#include "audio/id3v2/text_encoding.h"

namespace audio::formats {

std::optional<Atom> AtomAt(RandomAccessFile& file, std::int64_t at, std::int64_t limit) {
  // Fewer than 8 bytes cannot hold a header. This is also how a walk over children ends normally,
  // when it reaches its parent's end.
  if (limit - at < 8) return std::nullopt;
  // Enough for the longer header. An atom at the end of the file may give only 8 bytes, which will
  // do unless its size is 1.
  std::string_view h = file.Read(at, 16);
  if (h.size() < 8) return std::nullopt;
  Atom a;
  a.at = at;
  a.type.assign(h.substr(4, 4));
  std::uint64_t size = Be(h, 0, 4);
  a.body = at + 8;
  if (size == 1) {
    if (h.size() < 16) return std::nullopt;
    size = Be(h, 8, 8);
    a.body = at + 16;
  } else if (size == 0) {
    // "To the end" means the end of the enclosing range, the parent's end for a nested atom.
    size = static_cast<std::uint64_t>(limit - at);
  }
  // The size counts its own header, so a smaller one is refused. That makes each atom end after it
  // starts, and the walks below always move forward. The comparison is unsigned and comes before
  // the cast, so a huge 64-bit size cannot turn negative.
  if (size < static_cast<std::uint64_t>(a.body - at) || size > static_cast<std::uint64_t>(limit - at)) return std::nullopt;
  a.end = at + static_cast<std::int64_t>(size);
  return a;
}

namespace {

// The first child of `parent` (from `from`) of type `type`.
std::optional<Atom> Child(RandomAccessFile& file, std::int64_t from, std::int64_t end, std::string_view type) {
  // The limit bounds the work on a file made of very many tiny atoms; a child beyond it counts as
  // not found.
  for (int n = 0; n < 4096; ++n) {
    std::optional<Atom> a = AtomAt(file, from, end);
    if (!a) return std::nullopt;
    if (a->type == type) return a;
    from = a->end;
  }
  return std::nullopt;
}

// Each child of [from, end), at most a few thousand.
template <class Fn>
void Children(RandomAccessFile& file, std::int64_t from, std::int64_t end, Fn&& fn) {
  for (int n = 0; n < 65536; ++n) {
    std::optional<Atom> a = AtomAt(file, from, end);
    // A child that does not fit its parent ends the walk, and those before it have already been
    // handed to `fn`.
    if (!a) return;
    fn(*a);
    from = a->end;
  }
}

// The time scale and duration of an mvhd or mdhd atom's body (version 0:
// 32-bit times, version 1: 64-bit ones); left as they are otherwise.
void TimeOf(std::string_view b, std::uint64_t& scale, std::uint64_t& duration) {
  if (b.size() >= 20 && b[0] == 0) {
    // Version and flags take 4 bytes and two 32-bit dates 8 more, which puts the scale at 12. In
    // version 1 the dates take 16 bytes, so it is at 20, and the duration after it has 8 bytes.
    scale = Be(b, 12, 4);
    duration = Be(b, 16, 4);
  } else if (b.size() >= 32 && b[0] == 1) {
    scale = Be(b, 20, 4);
    duration = Be(b, 24, 8);
  }
}

// "\xA9nam" as "©nam": the key in UTF-8.
std::string KeyText(std::string_view type) {
  std::string out;
  for (char c : type) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x80) {
      out.push_back(c);
    } else {
      // A byte from 0x80 up is taken as the Latin-1 character of that number and becomes two
      // bytes: A9 turns into C2 A9.
      out.push_back(static_cast<char>(0xC0 | u >> 6));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
  }
  return out;
}

std::optional<Named> ItemField(std::string_view type) {
  // Some literals are split after \xA9 because a hex escape takes in every hex digit that follows:
  // in "\xA9alb" the "a" and "b" would not both stay letters. Items with binary values, such as
  // trkn and gnre, are not listed, as ReadMp4 decodes them itself.
  static constexpr std::pair<std::string_view, Named> kItems[] = {
      {"\xA9nam", Named::kTitle},    {"\xA9" "ART", Named::kArtist},   {"\xA9" "alb", Named::kAlbum},
      {"\xA9" "day", Named::kDate},  {"\xA9gen", Named::kGenre},       {"\xA9" "cmt", Named::kComment},
      {"aART", Named::kAlbumArtist}, {"\xA9wrt", Named::kComposer},    {"\xA9lyr", Named::kLyrics},
  };
  for (const auto& [t, n] : kItems)
    if (t == type) return n;
  return std::nullopt;
}

// What an esds atom's decoder configuration says: the average bit rate in
// bit/s, and from the codec's own configuration (AAC's
// AudioSpecificConfig) the channels and sample rate, where the sample
// description holds only placeholders (2 channels) for them.
struct Esds {
  // Zero means not found.
  std::uint32_t bitrate = 0;
  int channels = 0, sample_rate = 0;
};

// Goes down three nested descriptors, tags 3, 4 and 5, each starting right after the fixed fields
// of the one around it. If one is missing or cut short, what was found up to there is returned.
Esds ParseEsds(std::string_view b) {
  Esds out;
  std::size_t at = 4;  // version and flags
  auto descriptor = [&](int& tag, std::size_t& length) {
    if (at >= b.size()) return false;
    tag = static_cast<unsigned char>(b[at++]);
    length = 0;
    for (int i = 0; i < 4 && at < b.size(); ++i) {
      const auto c = static_cast<unsigned char>(b[at++]);
      // Each length byte gives 7 bits, and its top bit says that another follows, up to four: 80
      // 80 80 22 is 34.
      length = length << 7 | (c & 0x7F);
      if ((c & 0x80) == 0) break;
    }
    return true;
  };
  int tag;
  std::size_t length;
  if (!descriptor(tag, length) || tag != 3 || at + 3 > b.size()) return out;
  const auto flags = static_cast<unsigned char>(b[at + 2]);
  at += 3;
  // The flags tell which optional fields stand before the next descriptor: two bytes, a text with
  // its length in front, and two bytes more. These steps may pass the end of the data; the next
  // descriptor call checks for that.
  if (flags & 0x80) at += 2;
  if (flags & 0x40) at += at < b.size() ? 1 + static_cast<unsigned char>(b[at]) : 0;
  if (flags & 0x20) at += 2;
  if (!descriptor(tag, length) || tag != 4 || at + 13 > b.size()) return out;
  // The average rate is the last of the 13 fixed bytes' fields, after the object type, stream
  // type, buffer size and maximum rate.
  out.bitrate = static_cast<std::uint32_t>(Be(b, at + 9, 4));
  at += 13;
  if (!descriptor(tag, length) || tag != 5 || length < 2 || at + 2 > b.size()) return out;
  // 5 bits of object type, 4 of sample rate index (15: 24 bits of rate
  // follow), 4 of channel configuration.
  static constexpr int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};
  // Up to 5 bytes are set against the top of a 40-bit number, with zeros for missing ones, so the
  // shifts below are the same for any length. For 12 10 the top 5 bits give object type 2, the
  // next 4 index 4 (44100), and the next 4 two channels.
  const std::uint64_t bits = Be(b, at, std::min<int>(static_cast<int>(b.size() - at), 5)) << (8 * (5 - std::min<int>(static_cast<int>(b.size() - at), 5)));
  if ((bits >> 35) == 31) return out;  // an extended object type: not read further
  const int index = static_cast<int>((bits >> 31) & 0x0F);
  int channels_at = 27;
  if (index == 15) {
    // With the rate written out, 9 + 24 bits come before the channels, which leaves them at bit 3
    // instead of 27.
    out.sample_rate = static_cast<int>((bits >> 7) & 0xFFFFFF);
    channels_at = 3;
  } else if (index < 13) {
    out.sample_rate = kRates[index];
  }
  // A configuration of 0 gives no channel count, and ReadMp4 then keeps the sample description's.
  out.channels = static_cast<int>((bits >> channels_at) & 0x0F);
  return out;
}

}  // namespace

// Works in two passes: the first over moov's children, for the times, the first usable sound track
// and the place of the ilst atom; the second over ilst's items, for fields, pictures and the item
// list. Without a moov atom there is nothing to return.
std::optional<OtherInfo> ReadMp4(RandomAccessFile& file, std::int64_t at, bool want_items) {
  std::optional<Atom> moov = Child(file, at, file.size(), "moov");
  if (!moov) return std::nullopt;
  OtherInfo info;
  info.format = "mp4";
  FieldsBuilder fields;
  // A timescale of 0 stands for no sound track read yet. The movie's own times are kept apart, to
  // fall back on.
  std::uint64_t timescale = 0, duration = 0, movie_scale = 0, movie_duration = 0;
  std::uint32_t avg_bitrate = 0;
  std::optional<Atom> ilst;

  Children(file, moov->body, moov->end, [&](const Atom& a) {
    if (a.type == "mvhd") {
      TimeOf(file.Read(a.body, 32), movie_scale, movie_duration);
    } else if (a.type == "trak" && timescale == 0) {
      // Tracks are looked at until one has set the time scale, so later sound tracks do not
      // replace the first one's values.
      std::optional<Atom> mdia = Child(file, a.body, a.end, "mdia");
      if (!mdia) return;
      std::optional<Atom> hdlr = Child(file, mdia->body, mdia->end, "hdlr");
      std::string_view h = hdlr ? file.Read(hdlr->body, 12) : std::string_view();
      // The handler type follows 4 bytes of version and flags and 4 more. Video, text and other
      // tracks leave here before they change anything.
      if (h.size() < 12 || h.substr(8, 4) != "soun") return;
      if (std::optional<Atom> mdhd = Child(file, mdia->body, mdia->end, "mdhd")) TimeOf(file.Read(mdhd->body, 32), timescale, duration);
      std::optional<Atom> minf = Child(file, mdia->body, mdia->end, "minf");
      std::optional<Atom> stbl = minf ? Child(file, minf->body, minf->end, "stbl") : std::nullopt;
      std::optional<Atom> stsd = stbl ? Child(file, stbl->body, stbl->end, "stsd") : std::nullopt;
      if (!stsd) return;
      // Version, flags and the entry count take 8 bytes; the first entry alone describes the
      // sound.
      std::optional<Atom> entry = AtomAt(file, stsd->body + 8, stsd->end);
      if (!entry) return;
      std::string_view e = file.Read(entry->body, 28);
      if (e.size() < 28) return;
      info.codec = entry->type == "mp4a" ? "aac" : entry->type == "alac" ? "alac" : KeyText(entry->type);
      info.channels = static_cast<int>(Be(e, 16, 2));
      // The rate is 16.16 fixed point: AC44 0000 shifted right by 16 is 44100.
      info.sample_rate = static_cast<int>(Be(e, 24, 4) >> 16);
      const int sample_size = static_cast<int>(Be(e, 18, 2));
      // Codec atoms follow the 28 fixed bytes of the entry. They are read after those, so what
      // they say replaces the general values.
      Children(file, entry->body + 28, entry->end, [&](const Atom& c) {
        std::string_view b = file.Read(c.body, static_cast<std::size_t>(std::min<std::int64_t>(c.size(), 256)));
        if (c.type == "esds") {
          const Esds e = ParseEsds(b);
          avg_bitrate = e.bitrate;
          if (e.channels > 0) info.channels = e.channels;
        } else if (c.type == "alac" && b.size() >= 28) {
          // The codec's own description: the real depth, channels and rate.
          info.bits = static_cast<unsigned char>(b[9]);
          info.channels = static_cast<unsigned char>(b[13]);
          avg_bitrate = static_cast<std::uint32_t>(Be(b, 20, 4));
          // A whole 32-bit number, so 96000 fits here, while the 16-bit integer part in the sample
          // description ends at 65535.
          info.sample_rate = static_cast<int>(Be(b, 24, 4));
        }
      });
      // Only used when the codec's own description gave no depth.
      if (info.codec == "alac" && info.bits == 0) info.bits = sample_size;
    } else if (a.type == "udta" || a.type == "meta") {
      // The meta atom may lie in udta or directly in moov, and both are accepted.
      std::optional<Atom> meta = a.type == "meta" ? std::optional<Atom>(a) : Child(file, a.body, a.end, "meta");
      if (!meta) return;
      // meta is a full atom (version and flags first) in MP4, a plain one in
      // some QuickTime files: its first child tells which.
      std::string_view v = file.Read(meta->body, 8);
      // In a plain atom "hdlr" is at byte 4, right after the first child's size. With version and
      // flags in front it is at byte 8, so the children start 4 bytes later.
      const std::int64_t children = v.size() >= 8 && v.substr(4, 4) == "hdlr" ? meta->body : meta->body + 4;
      // The first ilst found is used, and a later meta atom does not replace it.
      if (!ilst) ilst = Child(file, children, meta->end, "ilst");
    }
  });

  if (ilst) {
    info.tags = "MP4";
    Children(file, ilst->body, ilst->end, [&](const Atom& item) {
      std::string key = KeyText(item.type);
      std::string mean, name;
      // In a "----" item the mean and name atoms come before the data, so both texts are filled by
      // the time the data atom needs them for its key. Each data atom of an item is a value of its
      // own, which is how one field gets several.
      Children(file, item.body, item.end, [&](const Atom& d) {
        if (d.type == "mean" || d.type == "name") {
          std::string_view b = file.Read(d.body, static_cast<std::size_t>(std::min<std::int64_t>(d.size(), 1024)));
          (d.type == "mean" ? mean : name) = ValidUtf8(b.size() > 4 ? b.substr(4) : std::string_view(), 256);
          return;
        }
        if (d.type != "data" || d.size() < 8) return;
        std::string_view h = file.Read(d.body, 8);
        if (h.size() < 8) return;
        // The low 24 bits tell the kind of value: 1 is UTF-8, 2 UTF-16, 14 PNG and 27 BMP.
        const auto kind = static_cast<std::uint32_t>(Be(h, 0, 4) & 0xFFFFFF);
        const std::int64_t payload_at = d.body + 8, payload = d.size() - 8;
        if (item.type == "covr") {
          Picture p;
          p.type = 3;
          std::string_view magic = file.Read(payload_at, 4);
          // The PNG mark in the bytes counts even when the kind says otherwise; an image that is
          // neither PNG nor BMP by these tests is called JPEG.
          p.mime = kind == 14 || magic.substr(0, 4) == "\x89PNG" ? "image/png" : kind == 27 ? "image/bmp" : "image/jpeg";
          // The size comes from the atom, so a large image is never read here.
          p.size = payload;
          info.pictures.push_back(std::move(p));
          if (want_items) info.items.push_back({key, "", payload});
          return;
        }
        // At most 64 KB of a value is read, while the item list still gets its full size.
        const std::size_t keep = static_cast<std::size_t>(std::min<std::int64_t>(payload, 64 * 1024));
        std::string bytes(file.Read(payload_at, keep));
        std::string text;
        if (item.type == "trkn" || item.type == "disk") {
          if (bytes.size() >= 6) {
            // Two unused bytes, then number and total: 00 00 00 05 00 0C is track 5 of 12. Zero
            // means not set, so it adds no field.
            const std::uint64_t number = Be(bytes, 2, 2), total = Be(bytes, 4, 2);
            const bool track = item.type == "trkn";
            if (number > 0) fields.Add(track ? Named::kTrack : Named::kDisc, std::to_string(number));
            if (total > 0) fields.Add(track ? Named::kTracks : Named::kDiscs, std::to_string(total));
            text = std::to_string(number) + (total > 0 ? "/" + std::to_string(total) : "");
          }
        } else if (item.type == "gnre") {
          if (bytes.size() >= 2 && Be(bytes, 0, 2) > 0) {
            // The stored number is one more than the ID3v1 genre's: 18 is genre 17, Rock.
            text = std::string(id3v2::GenreName(static_cast<int>(Be(bytes, 0, 2)) - 1));
            fields.Add(Named::kGenre, text);
          }
        } else if (item.type == "tmpo") {
          if (bytes.size() >= 2) fields.Add(Named::kBpm, text = std::to_string(Be(bytes, 0, 2)));
        } else if (item.type == "cpil") {
          // The item list shows "0" too, but only a set flag becomes a field.
          text.assign(1, !bytes.empty() && bytes[0] != 0 ? '1' : '0');
          if (text == "1") fields.Add(Named::kCompilation, text);
        } else if (kind == 1 || kind == 2 || kind == 0) {
          if (kind == 2) {
            std::vector<id3v2::TextValue> t = id3v2::DecodeStrings(2, bytes);  // UTF-16, big-endian
            text = t.empty() ? std::string() : std::move(t.front().bytes);
          } else {
            // Still unchecked bytes; Add and the item list each pass them through ValidUtf8.
            text = bytes;
          }
          if (std::optional<Named> n = ItemField(item.type)) fields.Add(*n, text);
        }
        if (want_items) {
          // Free-form items all have the type "----", so mean and name are added to tell them
          // apart, as "----:mean:name". A value of a kind not decoded above is listed with empty
          // text and its size.
          std::string k = key;
          if (item.type == "----") k.append(":").append(mean).append(":").append(name);
          info.items.push_back({std::move(k), ValidUtf8(text), payload});
        }
      });
    });
  }
  // A failed read looks like a missing atom in the walks above, so the status decides here whether
  // the result can be used.
  if (file.status() != RandomAccessFile::Status::kOk) return std::nullopt;
  info.fields = fields.Finish();
  // No sound track gave a time scale, so the whole movie's length is used.
  if (timescale == 0) {
    timescale = movie_scale;
    duration = movie_duration;
  }
  if (timescale > 0 && duration > 0 && info.sample_rate > 0) {
    info.valid = true;
    info.duration = static_cast<double>(duration) / static_cast<double>(timescale);
    // The stored average is already in bits per second, hence the duration of 1. Without it the
    // rate is an estimate from all bytes from `at` on, tags and pictures included.
    info.bitrate = avg_bitrate > 0 ? Kbps(avg_bitrate, 1)
                                   : Kbps(static_cast<double>(file.size() - at) * 8, info.duration);
  }
  return info;
}

}  // namespace audio::formats
