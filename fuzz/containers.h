// What a tag write must keep of a FLAC, Ogg or MP4 file, read by this
// header's own walk of the container (not the library's): two files keep
// the same audio and metadata exactly when Kept() gives the same bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/format_fixtures.h"

namespace fuzz {

inline std::uint64_t BigEndian(std::string_view b, std::size_t at, int n) {
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}
inline std::uint64_t LittleEndian(std::string_view b, std::size_t at, int n) {
  std::uint64_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

// FLAC: what is before the mark, every block but padding and the comment
// (type and body), the frames.
inline std::optional<std::string> KeptFlac(std::string_view f, std::size_t mark) {
  std::string out(f.substr(0, mark));
  std::size_t at = mark + 4;
  for (bool last = false; !last;) {
    if (at + 4 > f.size()) return std::nullopt;
    const int type = static_cast<unsigned char>(f[at]) & 0x7F;
    last = (static_cast<unsigned char>(f[at]) & 0x80) != 0;
    const std::size_t size = static_cast<std::size_t>(BigEndian(f, at + 1, 3));
    if (at + 4 + size > f.size()) return std::nullopt;
    if (type != 1 && type != 4) out += std::string(1, static_cast<char>(type)) + std::string(f.substr(at + 4, size));
    at += 4 + size;
  }
  return out + "|frames|" + std::string(f.substr(at));
}

// Ogg: what is before the first page, the first stream's identification
// (and Vorbis's setup) packet, its pages after the headers without their
// sequence numbers and checksums, other streams' pages whole, bytes after
// the pages. `valid` says whether every page's checksum holds.
inline std::optional<std::string> KeptOgg(std::string_view f, std::size_t first, bool* valid = nullptr) {
  std::string out(f.substr(0, first));
  std::size_t at = first;
  std::optional<std::uint32_t> serial;
  std::size_t headers = 0, packets = 0;
  std::string packet;
  if (valid != nullptr) *valid = true;
  while (at + 27 <= f.size() && f.substr(at, 4) == "OggS") {
    const std::size_t segments = static_cast<unsigned char>(f[at + 26]);
    if (at + 27 + segments > f.size()) break;
    std::size_t size = 0;
    for (std::size_t s = 0; s < segments; ++s) size += static_cast<unsigned char>(f[at + 27 + s]);
    if (at + 27 + segments + size > f.size()) break;
    const std::string_view page = f.substr(at, 27 + segments + size);
    if (valid != nullptr && format_fixtures::OggCrc(page) != LittleEndian(page, 22, 4)) *valid = false;
    const auto page_serial = static_cast<std::uint32_t>(LittleEndian(page, 14, 4));
    if (!serial) {
      serial = page_serial;
      headers = page.substr(27 + segments, 8) == "OpusHead" ? 2 : 3;
    }
    if (page_serial != *serial) {
      out += "|other|" + std::string(page);
    } else if (packets >= headers) {
      std::string kept(page);
      kept.replace(18, 8, 8, '\0');
      out += "|page|" + kept;
    } else {
      std::size_t body = 27 + segments;
      for (std::size_t s = 0; s < segments; ++s) {
        const std::size_t n = static_cast<unsigned char>(page[27 + s]);
        packet += page.substr(body, n);
        body += n;
        if (n == 255) continue;
        // The comment packet is the one a write changes.
        if (packets != 1) out += "|header|" + packet;
        packet.clear();
        if (++packets >= headers && s + 1 < segments) return std::nullopt;  // audio on a header page
      }
    }
    at += page.size();
  }
  return out + "|rest|" + std::string(f.substr(at));
}

// MP4: every top-level atom but moov and free space, whole; in moov, each
// track with its chunk offsets taken out, and each offset as its place in
// the media data (which mdat, how far into it).
inline std::optional<std::string> KeptMp4(std::string_view f, std::size_t from) {
  struct Atom {
    std::size_t at, body, end;
    std::string type;
  };
  auto atoms = [&](std::size_t begin, std::size_t end) {
    std::vector<Atom> out;
    while (begin + 8 <= end && out.size() < 10000) {
      std::uint64_t size = BigEndian(f, begin, 4);
      std::size_t body = begin + 8;
      if (size == 1) {
        if (begin + 16 > end) break;
        size = BigEndian(f, begin + 8, 8);
        body = begin + 16;
      } else if (size == 0) {
        size = end - begin;
      }
      if (size < body - begin || size > end - begin) break;
      out.push_back({begin, body, begin + static_cast<std::size_t>(size), std::string(f.substr(begin + 4, 4))});
      begin += static_cast<std::size_t>(size);
    }
    return out;
  };
  std::string out(f.substr(0, from));
  std::vector<Atom> top = atoms(from, f.size());
  std::vector<const Atom*> mdats;
  for (const Atom& a : top)
    if (a.type == "mdat") mdats.push_back(&a);
  for (const Atom& a : top) {
    if (a.type == "free" || a.type == "skip") continue;
    if (a.type != "moov") {
      out += "|" + a.type + "|" + std::string(f.substr(a.at, a.end - a.at));
      continue;
    }
    for (const Atom& trak : atoms(a.body, a.end)) {
      if (trak.type != "trak") continue;
      std::string bytes(f.substr(trak.at, trak.end - trak.at));
      std::vector<std::pair<std::size_t, std::size_t>> path = {{trak.body, trak.end}};
      for (const char* want : {"mdia", "minf", "stbl"}) {
        std::vector<std::pair<std::size_t, std::size_t>> next;
        for (auto [b, e] : path)
          for (const Atom& c : atoms(b, e))
            if (c.type == want) next.emplace_back(c.body, c.end);
        path = next;
      }
      for (auto [b, e] : path) {
        for (const Atom& t : atoms(b, e)) {
          if (t.type != "stco" && t.type != "co64") continue;
          const std::size_t width = t.type == "stco" ? 4 : 8;
          if (t.end - t.body < 8) return std::nullopt;
          const std::uint64_t count = BigEndian(f, t.body + 4, 4);
          if (count > (t.end - t.body - 8) / width) return std::nullopt;
          for (std::uint64_t k = 0; k < count; ++k) {
            const std::size_t p = t.body + 8 + static_cast<std::size_t>(k) * width;
            const std::uint64_t offset = BigEndian(f, p, static_cast<int>(width));
            // Chunks live in media data; an offset elsewhere (a damaged
            // table) points at nothing a write must keep.
            std::string place = "outside";
            for (std::size_t m = 0; m < mdats.size(); ++m)
              if (offset >= mdats[m]->body && offset <= mdats[m]->end)
                place = std::to_string(m) + ":" + std::to_string(offset - mdats[m]->body);
            out += "|chunk|" + place;
            bytes.replace(p - trak.at, width, width, '\0');
          }
        }
      }
      out += "|trak|" + bytes;
    }
  }
  return out;
}

}  // namespace fuzz
