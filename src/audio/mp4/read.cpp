#include <algorithm>

#include "audio/core/bytes.h"
#include "audio/core/utf8.h"
#include "audio/id3v2/fields.h"
#include "audio/id3v2/text_encoding.h"
#include "audio/mp4/mp4.h"

namespace audio::mp4 {

std::optional<Atom> AtomAt(RandomAccessFile& file, std::int64_t at, std::int64_t limit) {
  if (limit - at < 8) return std::nullopt;
  std::string_view h = file.Read(at, 16);
  if (h.size() < 8) return std::nullopt;
  Atom a;
  a.at = at;
  a.type.assign(h.substr(4, 4));
  std::uint64_t size = Be(h, 0, 4);
  a.body = at + 8;
  if (size == 1) {
    if (h.size() < 16 || limit - at < 16) return std::nullopt;
    size = Be(h, 8, 8);
    a.body = at + 16;
  } else if (size == 0) {
    size = static_cast<std::uint64_t>(limit - at);
    a.to_end = true;
  }
  if (size < static_cast<std::uint64_t>(a.body - at) || size > static_cast<std::uint64_t>(limit - at)) return std::nullopt;
  a.end = at + static_cast<std::int64_t>(size);
  return a;
}

std::string KeyText(std::string_view type) {
  std::string out;
  for (char c : type) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x80) {
      out.push_back(c);
    } else {
      out.push_back(static_cast<char>(0xC0 | u >> 6));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
  }
  return out;
}

std::string KeyOf(const Item& item) {
  std::string k = KeyText(item.atom.type);
  if (item.atom.type == "----") k.append(":").append(item.mean).append(":").append(item.name);
  return k;
}

namespace {

// No real atom holds more atoms.
constexpr int kMaxChildren = 65536;

// The atoms of [from, end), as far as they can be followed; `whole` says
// whether they fill it. Inside moov a size of 0 ("to the end of the file")
// reads as the end of what holds it, but is no size a writer can keep: an
// atom added after it would be taken as part of it.
std::vector<Atom> Children(RandomAccessFile& file, std::int64_t from, std::int64_t end, bool* whole = nullptr) {
  std::vector<Atom> out;
  bool sized = true;
  while (from < end && out.size() < kMaxChildren) {
    std::optional<Atom> a = AtomAt(file, from, end);
    if (!a) break;
    from = a->end;
    sized = sized && !a->to_end;
    out.push_back(std::move(*a));
  }
  if (whole != nullptr) *whole = from == end && sized;
  return out;
}

const Atom* Find(const std::vector<Atom>& atoms, std::string_view type) {
  for (const Atom& a : atoms)
    if (a.type == type) return &a;
  return nullptr;
}

// The time scale and duration of an mvhd or mdhd atom's body (version 0:
// 32-bit times, version 1: 64-bit ones); left as they are otherwise.
void TimeOf(std::string_view b, std::uint64_t& scale, std::uint64_t& duration) {
  if (b.size() >= 20 && b[0] == 0) {
    scale = Be(b, 12, 4);
    duration = Be(b, 16, 4);
  } else if (b.size() >= 32 && b[0] == 1) {
    scale = Be(b, 20, 4);
    duration = Be(b, 24, 8);
  }
}

// What an esds atom's decoder configuration says: the average bit rate,
// and from AAC's own configuration the channels and sample rate, where the
// sample description holds only placeholders (2 channels) for them.
void ParseEsds(std::string_view b, Sound& s) {
  std::size_t at = 4;  // version and flags
  auto descriptor = [&](int& tag, std::size_t& length) {
    if (at >= b.size()) return false;
    tag = static_cast<unsigned char>(b[at++]);
    length = 0;
    for (int i = 0; i < 4 && at < b.size(); ++i) {
      const auto c = static_cast<unsigned char>(b[at++]);
      length = length << 7 | (c & 0x7F);
      if ((c & 0x80) == 0) break;
    }
    return true;
  };
  int tag;
  std::size_t length;
  if (!descriptor(tag, length) || tag != 3 || at + 3 > b.size()) return;
  const auto flags = static_cast<unsigned char>(b[at + 2]);
  at += 3;
  if (flags & 0x80) at += 2;
  if (flags & 0x40) at += at < b.size() ? 1 + static_cast<unsigned char>(b[at]) : 0;
  if (flags & 0x20) at += 2;
  if (!descriptor(tag, length) || tag != 4 || at + 13 > b.size()) return;
  s.bitrate = static_cast<std::uint32_t>(Be(b, at + 9, 4));
  at += 13;
  if (!descriptor(tag, length) || tag != 5 || length < 2 || at + 2 > b.size()) return;
  // 5 bits of object type, 4 of sample rate index (15: 24 bits of rate
  // follow), 4 of channel configuration.
  static constexpr int kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};
  const int n = std::min<int>(static_cast<int>(b.size() - at), 5);
  const std::uint64_t bits = Be(b, at, n) << (8 * (5 - n));
  if ((bits >> 35) == 31) return;  // an extended object type: not read further
  const int index = static_cast<int>((bits >> 31) & 0x0F);
  int channels_at = 27;
  if (index == 15) {
    s.sample_rate = static_cast<int>((bits >> 7) & 0xFFFFFF);
    channels_at = 3;
  } else if (index < 13) {
    s.sample_rate = kRates[index];
  }
  const int channels = static_cast<int>((bits >> channels_at) & 0x0F);
  if (channels > 0) s.channels = channels;
}

// AC-3's channels by its coding mode, its rates by bit rate code.
constexpr int kAc3Channels[8] = {2, 1, 2, 3, 3, 4, 4, 5};
constexpr int kAc3Kbps[19] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 576, 640};

// The codec's own description in the sample entry: the real depth,
// channels, rate and bit rate where it has them.
void ParseCodecBox(const Atom& c, std::string_view b, Sound& s) {
  if (c.type == "esds") {
    ParseEsds(b, s);
  } else if (c.type == "alac" && b.size() >= 28) {
    s.bits = static_cast<unsigned char>(b[9]);
    s.channels = static_cast<unsigned char>(b[13]);
    s.bitrate = static_cast<std::uint32_t>(Be(b, 20, 4));
    s.sample_rate = static_cast<int>(Be(b, 24, 4));
  } else if (c.type == "btrt" && b.size() >= 12) {
    if (s.bitrate == 0) s.bitrate = static_cast<std::uint32_t>(Be(b, 8, 4));
  } else if (c.type == "dac3" && b.size() >= 3) {
    // fscod 2, bsid 5, bsmod 3, acmod 3, lfeon 1, bit_rate_code 5
    const std::uint32_t v = static_cast<std::uint32_t>(Be(b, 0, 3));
    s.channels = kAc3Channels[(v >> 11) & 7] + static_cast<int>((v >> 10) & 1);
    const std::uint32_t code = (v >> 5) & 0x1F;
    if (code < 19) s.nominal_kbps = static_cast<std::uint32_t>(kAc3Kbps[code]);
  } else if (c.type == "dec3" && b.size() >= 5) {
    // data_rate 13, num_ind_sub 3; then fscod 2, bsid 5, reserved 1,
    // asvc 1, bsmod 3, acmod 3, lfeon 1 of the first substream
    s.nominal_kbps = static_cast<std::uint32_t>(Be(b, 0, 2) >> 3);
    const std::uint32_t v = static_cast<std::uint32_t>(Be(b, 2, 3));
    s.channels = kAc3Channels[(v >> 9) & 7] + static_cast<int>((v >> 8) & 1);
  } else if (c.type == "dfLa" && b.size() >= 4 + 4 + 18) {
    // version and flags, then FLAC's STREAMINFO block, header first
    std::string_view info = b.substr(8);
    s.sample_rate = static_cast<int>(Be(info, 10, 3) >> 4);
    s.channels = static_cast<int>(((static_cast<unsigned char>(info[12]) >> 1) & 7) + 1);
    s.bits = static_cast<int>(((static_cast<unsigned char>(info[12]) & 1) << 4 | static_cast<unsigned char>(info[13]) >> 4) + 1);
  } else if (c.type == "dOps" && b.size() >= 2) {
    s.channels = static_cast<unsigned char>(b[1]);
  }
}

void ReadSound(RandomAccessFile& file, const Atom& trak, Sound& s) {
  std::vector<Atom> in_trak = Children(file, trak.body, trak.end);
  const Atom* mdia = Find(in_trak, "mdia");
  if (mdia == nullptr) return;
  std::vector<Atom> in_mdia = Children(file, mdia->body, mdia->end);
  const Atom* hdlr = Find(in_mdia, "hdlr");
  std::string_view h = hdlr != nullptr ? file.Read(hdlr->body, 12) : std::string_view();
  if (h.size() < 12 || h.substr(8, 4) != "soun") return;
  if (const Atom* mdhd = Find(in_mdia, "mdhd")) TimeOf(file.Read(mdhd->body, 32), s.timescale, s.duration);
  const Atom* minf = Find(in_mdia, "minf");
  std::vector<Atom> in_minf = minf ? Children(file, minf->body, minf->end) : std::vector<Atom>();
  const Atom* stbl = Find(in_minf, "stbl");
  std::vector<Atom> in_stbl = stbl ? Children(file, stbl->body, stbl->end) : std::vector<Atom>();
  const Atom* stsd = Find(in_stbl, "stsd");
  if (stsd == nullptr) return;
  std::optional<Atom> entry = AtomAt(file, stsd->body + 8, stsd->end);
  if (!entry) return;
  std::string_view e = file.Read(entry->body, 28);
  if (e.size() < 28) return;
  s.codec = entry->type == "mp4a" ? "aac" : entry->type == "alac" ? "alac" : KeyText(entry->type);
  s.channels = static_cast<int>(Be(e, 16, 2));
  s.sample_rate = static_cast<int>(Be(e, 24, 4) >> 16);
  const int sample_size = static_cast<int>(Be(e, 18, 2));
  for (const Atom& c : Children(file, entry->body + 28, entry->end))
    ParseCodecBox(c, file.Read(c.body, static_cast<std::size_t>(std::min<std::int64_t>(c.size(), 256))), s);
  if (s.codec == "alac" && s.bits == 0) s.bits = sample_size;
}

// Where a meta atom's atoms start: it is a full atom (version and flags
// first) in MP4, a plain one in some QuickTime files; its first child
// tells which.
std::int64_t MetaChildren(RandomAccessFile& file, const Atom& meta) {
  std::string_view v = file.Read(meta.body, 8);
  return v.size() >= 8 && v.substr(4, 4) == "hdlr" ? meta.body : std::min(meta.body + 4, meta.end);
}

Item ReadItem(RandomAccessFile& file, const Atom& a) {
  Item item;
  item.atom = a;
  item.parts = Children(file, a.body, a.end, &item.whole);
  for (std::size_t i = 0; i < item.parts.size(); ++i) {
    const Atom& p = item.parts[i];
    if (p.type == "mean" || p.type == "name") {
      std::string_view b = file.Read(p.body, static_cast<std::size_t>(std::min<std::int64_t>(p.size(), 1024)));
      (p.type == "mean" ? item.mean : item.name) = ValidUtf8(b.size() > 4 ? b.substr(4) : std::string_view(), 256);
    } else if (p.type == "data" && p.size() >= 8) {
      std::string_view h = file.Read(p.body, 8);
      if (h.size() < 8) continue;
      Data d;
      d.atom = p;
      d.kind = static_cast<std::uint32_t>(Be(h, 0, 4) & 0xFFFFFF);
      d.payload_at = p.body + 8;
      d.payload_size = p.size() - 8;
      item.datas.push_back(i);
      item.data.push_back(d);
    }
  }
  return item;
}

// The tag atoms: the first of moov's udta/meta and meta atoms that holds
// an ilst; without one, the first udta.
void FindTags(RandomAccessFile& file, const std::vector<Atom>& in_moov, Movie& m) {
  for (const Atom& b : in_moov) {
    if (b.type != "udta" && b.type != "meta") continue;
    bool whole = true;
    std::optional<Atom> meta;
    const std::vector<Atom> in_udta = b.type == "udta" ? Children(file, b.body, b.end, &whole) : std::vector<Atom>();
    if (b.type == "meta") meta = b;
    else if (const Atom* found = Find(in_udta, "meta")) meta = *found;
    std::vector<Atom> in_meta;
    bool meta_whole = true;
    if (meta) in_meta = Children(file, MetaChildren(file, *meta), meta->end, &meta_whole);
    if (const Atom* ilst = Find(in_meta, "ilst")) {
      m.udta = b.type == "udta" ? std::optional<Atom>(b) : std::nullopt;
      m.meta = meta;
      m.ilst = *ilst;
      m.tags_whole = whole && meta_whole;
      return;
    }
    if (b.type == "udta" && !m.udta) {
      m.udta = b;
      m.meta = meta;
      m.tags_whole = whole && meta_whole;
    }
  }
}

}  // namespace

std::optional<Movie> Read(RandomAccessFile& file, std::int64_t at, std::int64_t end) {
  Movie m;
  for (std::int64_t pos = at; pos < end;) {
    std::optional<Atom> a = AtomAt(file, pos, end);
    if (file.status() != RandomAccessFile::Status::kOk) return std::nullopt;
    if (!a) {
      m.top_damage = end - pos < 8 ? "ends inside an atom's header" : "has an atom that runs past its end";
      break;
    }
    if (m.top.size() >= 4096) {
      m.top_damage = "has more atoms than any real file";
      break;
    }
    if (a->type == "moov" && m.moov_count++ == 0) m.moov = m.top.size();
    if (a->type == "moof") m.fragmented = true;
    pos = a->end;
    m.top.push_back(std::move(*a));
  }
  if (!m.moov) return m;
  if (m.moov_count == 2) {
    // Nothing but free atoms after the first moov, and the second.
    std::optional<std::size_t> second;
    bool only_free = true;
    for (std::size_t i = *m.moov + 1; i < m.top.size(); ++i) {
      if (m.top[i].type == "moov") second = i;
      else only_free = only_free && (m.top[i].type == "free" || m.top[i].type == "skip");
    }
    if (only_free) m.leftover_moov = second;
  }
  const Atom& moov = m.top[*m.moov];
  std::vector<Atom> in_moov = Children(file, moov.body, moov.end, &m.moov_whole);
  for (const Atom& a : in_moov) {
    if (a.type == "mvhd") TimeOf(file.Read(a.body, 32), m.movie_timescale, m.movie_duration);
    if (a.type != "trak") continue;
    ++m.trak_count;
    if (m.sound.timescale == 0) ReadSound(file, a, m.sound);
  }
  // A move this library left off has two copies of one movie; a first moov
  // without tracks beside a second is no such copy, and the second is not
  // thrown away as one.
  if (m.trak_count == 0) m.leftover_moov.reset();
  FindTags(file, in_moov, m);
  if (m.meta) m.meta_children = MetaChildren(file, *m.meta);
  if (m.ilst) {
    bool whole = true;
    for (const Atom& a : Children(file, m.ilst->body, m.ilst->end, &whole)) m.items.push_back(ReadItem(file, a));
    m.tags_whole = m.tags_whole && whole;
  }
  if (file.status() != RandomAccessFile::Status::kOk) return std::nullopt;
  return m;
}

std::optional<Data> FindPicture(const Movie& m, std::size_t n) {
  if (n == 0) return std::nullopt;
  for (const Item& item : m.items) {
    if (item.atom.type != "covr") continue;
    for (const Data& d : item.data)
      if (--n == 0) return d;
  }
  return std::nullopt;
}

}  // namespace audio::mp4

namespace audio::mp4 {

namespace {

std::optional<Named> ItemField(std::string_view type) {
  static constexpr std::pair<std::string_view, Named> kItems[] = {
      {"\xA9nam", Named::kTitle},    {"\xA9" "ART", Named::kArtist},   {"\xA9" "alb", Named::kAlbum},
      {"\xA9" "day", Named::kDate},  {"\xA9gen", Named::kGenre},       {"\xA9" "cmt", Named::kComment},
      {"aART", Named::kAlbumArtist}, {"\xA9wrt", Named::kComposer},    {"\xA9lyr", Named::kLyrics},
  };
  for (const auto& [t, n] : kItems)
    if (t == type) return n;
  return std::nullopt;
}

// A data atom's text as FRAME.i shows it, its values given to `fields`.
std::string DataText(RandomAccessFile& file, const Item& item, const Data& d, FieldsBuilder& fields) {
  const std::string_view type = item.atom.type;
  const std::string bytes(file.Read(d.payload_at, static_cast<std::size_t>(std::min<std::int64_t>(d.payload_size, kMaxLongValue))));
  std::string text;
  if (type == "trkn" || type == "disk") {
    if (bytes.size() >= 6) {
      const std::uint64_t number = Be(bytes, 2, 2), total = Be(bytes, 4, 2);
      const bool track = type == "trkn";
      if (number > 0) fields.Add(track ? Named::kTrack : Named::kDisc, std::to_string(number));
      if (total > 0) fields.Add(track ? Named::kTracks : Named::kDiscs, std::to_string(total));
      text = std::to_string(number);
      if (total > 0) text.append("/").append(std::to_string(total));
    }
  } else if (type == "gnre") {
    if (bytes.size() >= 2 && Be(bytes, 0, 2) > 0) {
      text = std::string(id3v2::GenreName(static_cast<int>(Be(bytes, 0, 2)) - 1));
      fields.Add(Named::kGenre, text);
    }
  } else if (type == "tmpo") {
    if (bytes.size() >= 2) fields.Add(Named::kBpm, text = std::to_string(Be(bytes, 0, 2)));
  } else if (type == "cpil") {
    text.assign(1, !bytes.empty() && bytes[0] != 0 ? '1' : '0');
    if (text == "1") fields.Add(Named::kCompilation, text);
  } else if (d.kind == 1 || d.kind == 2 || d.kind == 0) {
    if (d.kind == 2) {
      std::vector<id3v2::TextValue> t = id3v2::DecodeStrings(2, bytes);  // UTF-16, big-endian
      text = t.empty() ? std::string() : std::move(t.front().bytes);
    } else {
      text = bytes;
    }
    if (std::optional<Named> n = ItemField(type)) fields.Add(*n, text);
  }
  return ValidUtf8(text);
}

// The sound track's bit rate in kbit/s: the encoder's own figure where the
// stream carries one (AAC's esds, ALAC's description, btrt, AC-3's and
// E-AC-3's rate), else the media data (mdat) over its length, never the
// whole file's size (the tags and a cover would count as audio).
std::int64_t Bitrate(const Movie& m, double duration) {
  if (m.sound.bitrate > 0) return Kbps(m.sound.bitrate, 1);
  if (m.sound.nominal_kbps > 0) return m.sound.nominal_kbps;
  std::int64_t media = 0;
  for (const Atom& a : m.top)
    if (a.type == "mdat") media += a.size();
  return Kbps(static_cast<double>(media) * 8, duration);
}

}  // namespace

Listing Show(RandomAccessFile& file, const Movie& m, bool entries) {
  Listing out;
  out.format = "mp4";
  out.codec = m.sound.codec;
  FieldsBuilder fields;
  if (m.ilst) out.tags = "MP4";
  for (const Item& item : m.items) {
    const std::string key = KeyOf(item);
    for (const Data& d : item.data) {
      if (item.atom.type == "covr") {
        PictureInfo p;
        p.type = 3;
        std::string_view magic = file.Read(d.payload_at, 4);
        p.mime = d.kind == 14 || magic.substr(0, 4) == "\x89PNG" ? "image/png" : d.kind == 27 ? "image/bmp" : "image/jpeg";
        p.size = static_cast<std::uint64_t>(d.payload_size);
        out.pictures.push_back(std::move(p));
        if (entries) out.entries.push_back({KeyText(item.atom.type), "", "", "", static_cast<std::uint64_t>(d.payload_size)});
        continue;
      }
      std::string text = DataText(file, item, d, fields);
      if (entries) out.entries.push_back({key, "", "", std::move(text), static_cast<std::uint64_t>(d.payload_size)});
    }
  }
  out.fields = fields.Finish();
  std::uint64_t scale = m.sound.timescale, duration = m.sound.duration;
  if (scale == 0) {
    scale = m.movie_timescale;
    duration = m.movie_duration;
  }
  if (scale > 0 && duration > 0 && m.sound.sample_rate > 0) {
    Properties& p = out.properties;
    p.valid = true;
    p.sample_rate = m.sound.sample_rate;
    p.channels = m.sound.channels;
    if (m.sound.bits > 0) p.bits = m.sound.bits;
    const double seconds = static_cast<double>(duration) / static_cast<double>(scale);
    p.duration = seconds;
    if (std::int64_t kbps = Bitrate(m, seconds); kbps > 0) p.bitrate = kbps;
  }
  return out;
}

}  // namespace audio::mp4
