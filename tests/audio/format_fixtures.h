// FLAC, Ogg and MP4 file images built byte by byte, for the readers' and
// the writers' tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace format_fixtures {

inline std::string Le32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
  return s;
}
inline std::string Be32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
  return s;
}
inline std::string Be24(std::uint32_t v) { return Be32(v).substr(1); }

inline std::string VorbisComment(const std::vector<std::string>& entries) {
  std::string s = Le32(6) + "vendor" + Le32(static_cast<std::uint32_t>(entries.size()));
  for (const std::string& e : entries) s += Le32(static_cast<std::uint32_t>(e.size())) + e;
  return s;
}

// 44.1 kHz, 2 channels, 16 bits, 441,000 samples (10 s).
inline std::string StreamInfo() {
  std::string s(34, '\0');
  const std::uint64_t rate = 44100, channels = 1, bits = 15, samples = 441000;
  s[10] = static_cast<char>(rate >> 12);
  s[11] = static_cast<char>(rate >> 4);
  s[12] = static_cast<char>((rate & 0xF) << 4 | channels << 1 | bits >> 4);
  s[13] = static_cast<char>((bits & 0xF) << 4 | (samples >> 32));
  for (int i = 0; i < 4; ++i) s[static_cast<std::size_t>(14 + i)] = static_cast<char>(samples >> (24 - 8 * i));
  return s;
}

inline std::string FlacBlock(int type, const std::string& body, bool last = false) {
  return std::string(1, static_cast<char>(type | (last ? 0x80 : 0))) + Be24(static_cast<std::uint32_t>(body.size())) + body;
}

inline std::string PictureBlock(std::uint32_t size) {
  return Be32(3) + Be32(10) + "image/jpeg" + Be32(5) + "Front" + Be32(1) + Be32(1) + Be32(24) + Be32(0) + Be32(size) +
         std::string(size, 'P');
}

inline std::string Base64(const std::string& bytes) {
  static const char* const kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[v >> 18 & 63];
    out += kDigits[v >> 12 & 63];
    out += i + 1 < bytes.size() ? kDigits[v >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[v & 63] : '=';
  }
  return out;
}

// Ogg's page checksum, bit by bit (CRC-32, polynomial 0x04C11DB7, most
// significant bit first, nothing inverted), over the page with the
// checksum's four bytes taken as zero.
inline std::uint32_t OggCrc(std::string_view page) {
  std::uint32_t crc = 0;
  for (std::size_t i = 0; i < page.size(); ++i) {
    crc ^= static_cast<std::uint32_t>(i >= 22 && i < 26 ? 0 : static_cast<unsigned char>(page[i])) << 24;
    for (int k = 0; k < 8; ++k) crc = crc & 0x80000000u ? crc << 1 ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

// An Ogg page of stream `serial` holding `body` (segments of 255 and the
// rest, none when the packet goes on), the first of its stream when
// `sequence` is 0, with its checksum. `continued`: its body goes on with a
// packet of the page before.
inline std::string OggPage(std::uint32_t serial, std::uint32_t sequence, std::uint64_t granule, const std::string& body,
                           bool ends_packet = true, bool continued = false) {
  std::string lacing;
  std::size_t left = body.size();
  while (left >= 255) {
    lacing.push_back(static_cast<char>(255));
    left -= 255;
  }
  if (ends_packet) lacing.push_back(static_cast<char>(left));
  std::string h = "OggS";
  h += '\0';
  h += static_cast<char>((continued ? 1 : 0) | (sequence == 0 ? 2 : 0));
  for (int i = 0; i < 8; ++i) h.push_back(static_cast<char>(granule >> (8 * i)));
  h += Le32(serial) + Le32(sequence) + Le32(0);
  h.push_back(static_cast<char>(lacing.size()));
  std::string page = h + lacing + body;
  const std::string crc = Le32(OggCrc(page));
  page.replace(22, 4, crc);
  return page;
}

// A page holding whole packets, one after another.
inline std::string OggPacketsPage(std::uint32_t serial, std::uint32_t sequence, std::uint64_t granule,
                                  const std::vector<std::string>& packets) {
  std::string lacing, body;
  for (const std::string& p : packets) {
    for (std::size_t left = p.size();; left -= 255) {
      lacing.push_back(static_cast<char>(left < 255 ? left : 255));
      if (left < 255) break;
    }
    body += p;
  }
  std::string page = "OggS" + std::string(1, '\0') + std::string(1, sequence == 0 ? '\x02' : '\0');
  for (int i = 0; i < 8; ++i) page.push_back(static_cast<char>(granule >> (8 * i)));
  page += Le32(serial) + Le32(sequence) + Le32(0);
  page.push_back(static_cast<char>(lacing.size()));
  page += lacing + body;
  page.replace(22, 4, Le32(OggCrc(page)));
  return page;
}

inline std::string Atom(std::string_view type, const std::string& body) {
  return Be32(static_cast<std::uint32_t>(8 + body.size())) + std::string(type) + body;
}
inline std::string DataAtom(int kind, const std::string& payload) { return Atom("data", Be32(static_cast<std::uint32_t>(kind)) + Be32(0) + payload); }

// Whole files: FLAC, Ogg Vorbis and Opus as encoders and taggers lay them out.

inline const std::string kFlacAudio = [] {
  std::string a(60000, '\0');
  for (std::size_t i = 0; i < a.size(); ++i) a[i] = static_cast<char>(i * 7 + i / 255);
  return a;
}();

// What taggers leave: STREAMINFO, a seek table, the comment, a picture and
// padding last.
inline std::string Flac(const std::vector<std::string>& entries, std::size_t padding = 1000, const std::string& before = "") {
  return before + "fLaC" + FlacBlock(0, StreamInfo()) + FlacBlock(3, std::string(36, 'S')) +
         FlacBlock(4, VorbisComment(entries)) + FlacBlock(6, PictureBlock(20000)) +
         FlacBlock(1, std::string(padding, '\0'), true) + kFlacAudio;
}

inline const std::string kVorbisId = std::string("\x01vorbis", 7) + Le32(0) + std::string(1, '\x02') + Le32(44100) + Le32(0) +
                              Le32(128000) + Le32(0) + std::string("\xB8\x01", 2);
inline const std::string kOpusId = std::string("OpusHead\x01\x02\x38\x01", 12) + Le32(48000) + std::string(3, '\0');

// An Ogg Vorbis file: the identification page, the comment and setup
// packets on one page (or the comment's pages, then the setup's), audio
// pages of 4 KB.
inline std::string Vorbis(const std::string& comment_packet, int audio_pages = 5) {
  std::string file = OggPage(5, 0, 0, kVorbisId);
  std::uint32_t sequence = 1;
  const std::string setup(3000, 'S');
  if (comment_packet.size() < 60000) {
    file += OggPacketsPage(5, sequence++, 0, {comment_packet, setup});
  } else {
    for (std::size_t at = 0; at < comment_packet.size(); at += 255 * 255) {
      const std::string part = comment_packet.substr(at, 255 * 255);
      const bool last = at + part.size() >= comment_packet.size();
      file += OggPage(5, sequence++, last ? 0 : ~std::uint64_t{0}, part, last, at > 0);
    }
    file += OggPage(5, sequence++, 0, setup);
  }
  for (int i = 1; i <= audio_pages; ++i) {
    std::string audio(4000, '\0');
    for (std::size_t k = 0; k < audio.size(); ++k) audio[k] = static_cast<char>(k * 13 + static_cast<std::size_t>(i));
    file += OggPage(5, sequence++, static_cast<std::uint64_t>(i) * 44100, audio);
  }
  return file;
}

inline std::string VorbisCommentPacket(const std::vector<std::string>& entries) {
  return std::string("\x03vorbis", 7) + VorbisComment(entries) + "\x01";
}

inline std::string Opus(const std::vector<std::string>& entries, const std::string& after) {
  return OggPage(3, 0, 0, kOpusId) + OggPage(3, 1, 0, "OpusTags" + VorbisComment(entries) + after) +
         OggPage(3, 2, 48000, std::string(3000, 'a')) + OggPage(3, 3, 96312, std::string(3000, 'b'));
}

// An M4A file: ftyp, then moov and mdat in either order, moov holding a
// sound track whose chunk offsets (stco, or co64) point at three chunks
// of mdat, and udta/meta/ilst with `items` (no udta when `items` is
// empty). `in_meta` follows ilst in meta, `after_moov` follows moov.
// `codec` and `codec_boxes`: the sample entry's type and the boxes after
// its fields (AAC's "mp4a" and none when not given).
inline std::string Mp4(const std::string& items, bool moov_first, const std::string& in_meta = "",
                       const std::string& after_moov = "", bool co64 = false, std::string_view codec = "mp4a",
                       const std::string& codec_boxes = "") {
  const std::string ftyp = Atom("ftyp", "M4A " + Be32(0));
  std::string media;
  for (int i = 0; i < 3000; ++i) media.push_back(static_cast<char>(i * 31 + i / 200));
  auto moov_for = [&](std::uint64_t mdat_at) {
    std::string offsets;
    for (std::uint64_t k = 0; k < 3; ++k) {
      const std::uint64_t at = mdat_at + 8 + k * 1000;
      offsets += co64 ? Be32(static_cast<std::uint32_t>(at >> 32)) + Be32(static_cast<std::uint32_t>(at)) : Be32(static_cast<std::uint32_t>(at));
    }
    const std::string table = Atom(co64 ? "co64" : "stco", Be32(0) + Be32(3) + offsets);
    std::string mdhd = Atom("mdhd", std::string(12, '\0') + Be32(44100) + Be32(441000) + std::string(4, '\0'));
    std::string hdlr = Atom("hdlr", std::string(8, '\0') + "soun" + std::string(12, '\0'));
    std::string entry = std::string(6, '\0') + std::string("\0\1", 2) + std::string(8, '\0') + std::string("\0\2\0\x10", 4) +
                        std::string(4, '\0') + Be32(44100u << 16);
    std::string stsd = Atom("stsd", Be32(0) + Be32(1) + Atom(codec, entry + codec_boxes));
    std::string trak = Atom("trak", Atom("mdia", mdhd + hdlr + Atom("minf", Atom("stbl", stsd + table))));
    std::string udta;
    if (!items.empty())
      udta = Atom("udta", Atom("meta", Be32(0) + Atom("hdlr", std::string(8, '\0') + "mdirappl" + std::string(9, '\0')) +
                                           Atom("ilst", items) + in_meta));
    return Atom("moov", Atom("mvhd", std::string(12, '\0') + Be32(1000) + Be32(10000) + std::string(80, '\0')) + trak + udta);
  };
  const std::string mdat = Atom("mdat", media);
  if (!moov_first) return ftyp + mdat + moov_for(ftyp.size()) + after_moov;
  const std::size_t moov_size = moov_for(0).size();
  return ftyp + moov_for(ftyp.size() + moov_size + after_moov.size()) + after_moov + mdat;
}

inline std::string Mp4Text(std::string_view type, const std::string& text) { return Atom(type, DataAtom(1, text)); }

}  // namespace format_fixtures
