// Every entry FRAME.i lists is the one mpgWriteInfo edits, in every format:
// deleting entry i removes exactly that entry (the others keep their bytes
// and their order), renaming it or giving it a new description keeps its
// value's bytes (every value, every byte, however long, however ill-formed),
// and a stem read and written back changes nothing. Checked over files of
// every format that hold the entries real files hold and the ones that
// broke before: a Vorbis key longer than 128 bytes, an entry without a key,
// values longer than what is shown, several values in one frame, bytes that
// are not UTF-8.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "audio/flac/flac.h"
#include "audio/format_fixtures.h"
#include "audio/formats.h"
#include "audio/id3v2/tag.h"
#include "audio/mp4/mp4.h"
#include "audio/ogg/ogg.h"
#include "audio/read_info.h"
#include "audio/write_info.h"
#include "mpeg/fixtures.h"
#include "support/temp_file.h"

namespace audio {
namespace {

using namespace format_fixtures;
using testing_support::ReadFile;
using testing_support::TempDir;

const std::string kLong(6000, 'L');
const std::string kLongKey = std::string(130, 'X') + "=v";

// The fixtures: one file of each format, its entries as real files and
// damaged taggers leave them.
struct Fixture {
  const char* name;
  std::string bytes;
};

std::vector<Fixture> Fixtures() {
  const std::string ill = "bad \xC3\x28 bytes";  // not UTF-8
  const std::vector<std::string> entries = {kLongKey,
                                            "TITLE=Keep me?",
                                            "ARTIST=A",
                                            "DESCRIPTION=" + kLong,
                                            "X-ILL=" + ill,
                                            std::string(2000, 'k'),  // no "=" within a key's reach: no entry listed
                                            "METADATA_BLOCK_PICTURE=" + Base64(PictureBlock(300)),
                                            "ARTIST=B"};
  using mpeg_fixtures::Frame;
  auto text24 = [](std::string_view id, std::string_view body) { return Frame(4, id, std::string("\3") + std::string(body)); };
  const std::string mp3_24 =
      mpeg_fixtures::Tag(4, text24("TIT2", "Title") + text24("TPE1", std::string("AC/DC\0Ghost", 11)) +
                                text24("TXXX", "NOTE" + std::string(1, '\0') + kLong) +
                                text24("TXXX", "EMPTY" + std::string(1, '\0')) +  // a description, no value
                                Frame(4, "COMM", std::string("\3eng", 4) + "note" + std::string(1, '\0') + "a comment") +
                                Frame(4, "USLT", std::string("\3eng", 4) + std::string(1, '\0') + "la la") +
                                text24("TCOM", ill) + Frame(4, "WOAR", "http://example.com/") +
                                Frame(4, "PRIV", std::string("owner\0data", 10)) +
                                Frame(4, "APIC", std::string("\0image/png\0\3\0", 13) + std::string(400, 'p')),
                            512) +
      mpeg_fixtures::Frames(4);
  const std::string mp3_23 =
      mpeg_fixtures::Tag(3, Frame(3, "TIT2", std::string("\0Old", 4)) +
                                Frame(3, "TXXX", std::string("\1\xFF\xFE", 3) + std::string("N\0O\0\0\0", 6) +
                                                     mpeg_fixtures::Utf16Le(u"Значение")) +
                                Frame(3, "COMM", std::string("\0eng", 4) + std::string(1, '\0') + "\xC1\xE5\xEB") +
                                Frame(3, "TPE1", std::string("\0One", 4)),
                            300) +
      mpeg_fixtures::Frames(4);
  return {
      {"FLAC", Flac(entries)},
      {"Ogg Vorbis", Vorbis(VorbisCommentPacket(entries))},
      {"Opus", Opus(entries, std::string(200, '\0'))},
      {"MP4", Mp4(Mp4Text("\xA9nam", "Song") + Mp4Text("\xA9" "ART", "One") +
                      Atom("\xA9" "ART", DataAtom(1, "Two") + DataAtom(1, "Three")) + Mp4Text("\xA9" "cmt", kLong) +
                      Atom("trkn", DataAtom(0, std::string("\0\0\0\3\0\x0A\0\0", 8))) +
                      Atom("----", Atom("mean", std::string(4, '\0') + "com.apple.iTunes") +
                                       Atom("name", std::string(4, '\0') + "MOOD") + DataAtom(1, ill)) +
                      Atom("covr", DataAtom(13, std::string(500, 'J'))),
                  true)},
      {"MP3 with ID3v2.4", mp3_24},
      {"MP3 with ID3v2.3", mp3_23},
  };
}

// What FRAME.i lists, every variable of it.
std::vector<std::map<std::string, std::string>> Listed(const std::string& path) {
  ReadOptions options;
  options.frames = true;
  FileInfo info = ReadFileInfo(path, options);
  std::map<std::string, std::string> all(info.lists.begin(), info.lists.end());
  std::vector<std::map<std::string, std::string>> out(static_cast<std::size_t>(std::stoi(all["FRAME.0"])));
  for (std::size_t i = 0; i < out.size(); ++i)
    for (const char* part : {"ID", "DESC", "LANG", "TEXT", "SIZE"})
      out[i][part] = all["FRAME." + std::to_string(i + 1) + "." + part];
  return out;
}

// A request that gives back FRAME.i as read: every entry set as listed.
WriteRequest AsListed(const std::vector<std::map<std::string, std::string>>& listed) {
  WriteRequest r;
  r.frames.emplace();
  for (const auto& e : listed) r.frames->push_back({e.at("ID"), e.at("DESC"), e.at("LANG"), e.at("TEXT")});
  return r;
}

// Each entry's bytes as the file stores them, read by the format's own
// model: a Vorbis comment's entries (those without a key too, which FRAME.i
// does not list), an MP4 item's data atoms, an ID3v2 tag's frames (their
// bodies: a frame renamed keeps its body, not its header).
struct Stored {
  std::vector<std::string> all;
  std::vector<std::size_t> listed;  // the place in `all` of FRAME.i
};

Stored StoredEntries(const std::string& path) {
  RandomAccessFile file(path);
  std::optional<Located> l = Locate(file);
  Stored stored;
  std::vector<std::string>& out = stored.all;
  const std::string bytes = ReadFile(path);
  auto slice = [&](std::int64_t at, std::int64_t n) { return bytes.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(n)); };
  auto vorbis = [&](const vorbis::Comment& c, std::string_view held) {
    for (const vorbis::Entry& e : c.entries) {
      if (e.keyed) stored.listed.push_back(out.size());
      out.emplace_back(held.substr(static_cast<std::size_t>(e.at) + 4, e.size));
    }
  };
  switch (l->format) {
    case Format::kFlac: {
      std::optional<flac::Metadata> m = flac::Read(file, l->span.start, l->span.end, vorbis::Keep::kShown);
      if (m->comment_block) vorbis(m->comment, std::string_view(bytes).substr(static_cast<std::size_t>(m->blocks[*m->comment_block].body)));
      break;
    }
    case Format::kOgg: {
      // The comment packet, from the pages that carry it (the second
      // packet of the stream).
      std::string packets;
      std::size_t at = static_cast<std::size_t>(l->span.start);
      int ended = 0;
      while (ended < 2 && at + 27 <= bytes.size()) {
        const std::size_t segments = static_cast<unsigned char>(bytes[at + 26]);
        std::size_t body = at + 27 + segments;
        for (std::size_t s = 0; s < segments && ended < 2; ++s) {
          const std::size_t n = static_cast<unsigned char>(bytes[at + 27 + s]);
          if (ended == 1) packets += bytes.substr(body, n);
          body += n;
          if (n < 255) ++ended;
        }
        at = body;
      }
      std::optional<ogg::Headers> h = ogg::Read(file, l->span.start, vorbis::Keep::kShown);
      if (h && h->comment) vorbis(*h->comment, std::string_view(packets).substr(h->magic));
      break;
    }
    case Format::kMp4: {
      std::optional<mp4::Movie> m = mp4::Read(file, l->span.start, l->span.end);
      for (const mp4::Item& item : m->items)
        for (const mp4::Data& d : item.data) {
          stored.listed.push_back(out.size());
          out.push_back(slice(d.atom.at, d.atom.end - d.atom.at));
        }
      break;
    }
    default: {
      std::optional<id3v2::Tag> tag = id3v2::ReadTag(file, 0);
      for (const id3v2::FrameRef& f : tag->frames) {
        stored.listed.push_back(out.size());
        out.push_back(slice(f.at + 10, f.stored - 10));
      }
    }
  }
  return stored;
}

// An ID3v2 frame's value: its body after the encoding, a language, and the
// description with its terminator.
std::string ValueAfterDescription(std::string_view body, std::string_view id) {
  const int encoding = body[0];
  std::size_t at = id == "TXXX" ? 1 : 4;
  const std::size_t step = encoding == 1 || encoding == 2 ? 2 : 1;
  while (at + step <= body.size() && !(body[at] == '\0' && (step == 1 || body[at + 1] == '\0'))) at += step;
  return std::string(body.substr(at + step));
}

TEST(Entries, DeletingOneRemovesExactlyIt) {
  TempDir dir;
  for (const Fixture& f : Fixtures()) {
    const std::string original = dir.Write("a", f.bytes);
    const auto listed = Listed(original);
    const Stored stored = StoredEntries(original);
    ASSERT_GT(listed.size(), 3u) << f.name;
    ASSERT_EQ(stored.listed.size(), listed.size()) << f.name;
    for (std::size_t i = 0; i < listed.size(); ++i) {
      SCOPED_TRACE(std::string(f.name) + ", FRAME." + std::to_string(i + 1) + " " + listed[i].at("ID"));
      const std::string path = dir.Write("b", f.bytes);
      WriteRequest r = AsListed(listed);
      (*r.frames)[i].id = "";
      WriteResult w = WriteFileInfo(path, r, {});
      ASSERT_EQ(w.status, 0) << w.reason;
      auto want = listed;
      want.erase(want.begin() + static_cast<std::ptrdiff_t>(i));
      EXPECT_EQ(Listed(path), want);
      // The stored entries: the same but that one, in the same order.
      std::vector<std::string> want_stored = stored.all;
      want_stored.erase(want_stored.begin() + static_cast<std::ptrdiff_t>(stored.listed[i]));
      EXPECT_EQ(StoredEntries(path).all, want_stored);
    }
  }
}

// The new id of an entry renamed, by format; nothing for one that a name
// of its kind cannot take.
std::optional<std::string> RenameOf(const std::string& format, const std::map<std::string, std::string>& e) {
  const std::string& id = e.at("ID");
  if (format == "MP4") {
    if (id == "trkn" || id == "disk" || id == "tmpo" || id == "cpil" || id == "gnre") return std::nullopt;  // numbers, not texts
    return id.rfind("----", 0) == 0 ? id + "2" : std::string("\xC2\xA9grp");
  }
  if (format.rfind("MP3", 0) == 0) {
    if (id[0] == 'T' && id != "TXXX") return id == "TPE1" ? "TPE2" : "TIT3";
    if (id[0] == 'W' && id != "WXXX") return "WOAF";
    return std::nullopt;
  }
  return id == "METADATA_BLOCK_PICTURE" ? std::nullopt : std::optional<std::string>(id + "_2");
}

TEST(Entries, RenamedOrDescribedAnewTheValueKeepsItsBytes) {
  TempDir dir;
  for (const Fixture& f : Fixtures()) {
    const std::string name(f.name);
    const auto listed = Listed(dir.Write("a", f.bytes));
    for (std::size_t i = 0; i < listed.size(); ++i) {
      SCOPED_TRACE(name + ", FRAME." + std::to_string(i + 1) + " " + listed[i].at("ID"));
      const std::string path = dir.Write("b", f.bytes);
      const Stored stored = StoredEntries(path);
      WriteRequest r = AsListed(listed);
      const bool described = listed[i].at("ID") == "TXXX" || listed[i].at("ID") == "COMM" || listed[i].at("ID") == "USLT";
      std::optional<std::string> id = RenameOf(name, listed[i]);
      if (described) (*r.frames)[i].desc = listed[i].at("DESC") + "2";
      else if (id) (*r.frames)[i].id = *id;
      else continue;
      WriteResult w = WriteFileInfo(path, r, {});
      ASSERT_EQ(w.status, 0) << w.reason;
      const auto now = Listed(path);
      ASSERT_EQ(now.size(), listed.size());
      // The entry renamed: an MP4 item goes last, as a new item; the
      // others stay where they were.
      const std::size_t at = name == "MP4" ? now.size() - 1 : i;
      EXPECT_EQ(now[at].at("TEXT"), listed[i].at("TEXT"));
      const Stored after = StoredEntries(path);
      const std::string& old = stored.all[stored.listed[i]];
      const std::string& made = after.all[after.listed[at]];
      if (described) {
        // The value after the description, as it was.
        EXPECT_EQ(ValueAfterDescription(made, listed[i].at("ID")), ValueAfterDescription(old, listed[i].at("ID")));
        EXPECT_EQ(now[at].at("DESC"), listed[i].at("DESC") + "2");
      } else if (name == "MP4" || name.rfind("MP3", 0) == 0) {
        EXPECT_EQ(made, old);  // the whole body, the data atom
        EXPECT_EQ(now[at].at("ID"), name == "MP4" && id->rfind("----", 0) != 0 ? std::string("\xC2\xA9grp") : *id);
      } else {
        EXPECT_EQ(made, *id + old.substr(old.find('=')));
      }
      // Every other entry as it was.
      for (std::size_t k = 0; k < listed.size(); ++k) {
        if (k != i && name != "MP4") {
          EXPECT_EQ(now[k], listed[k]) << "entry " << k;
        }
      }
    }
  }
}

// In a tag the write converts (2.2 becomes 2.4; 2.3 with v24) a frame
// renamed or described anew keeps its value as the conversion carries it.
TEST(Entries, RenamedInATagThatIsConverted) {
  TempDir dir;
  using mpeg_fixtures::Frame;
  const std::string v22 = mpeg_fixtures::Tag(2, Frame(2, "TT2", std::string("\0Title", 6)) +
                                                    Frame(2, "TXX", std::string("\0NOTE\0", 6) + kLong)) +
                          mpeg_fixtures::Frames(4);
  const std::string v23 = mpeg_fixtures::Tag(3, Frame(3, "TIT2", std::string("\0Title", 6)) +
                                                    Frame(3, "TXXX", std::string("\0NOTE\0", 6) + kLong)) +
                          mpeg_fixtures::Frames(4);
  for (const auto& [file, options] : {std::pair{v22, ""}, std::pair{v23, "v24"}}) {
    SCOPED_TRACE(options);
    const std::string path = dir.Write("a.mp3", file);
    auto listed = Listed(path);
    ASSERT_EQ(listed.size(), 2u);
    WriteRequest r = AsListed(listed);
    (*r.frames)[1].desc = "NOTE2";
    (*r.frames)[0].id = "TIT3";
    WriteResult w = WriteFileInfo(path, r, *ParseWriteOptions(options));
    ASSERT_EQ(w.status, 0) << w.reason;
    const auto now = Listed(path);
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[0].at("ID") + "=" + now[0].at("TEXT"), "TIT3=Title");
    EXPECT_EQ(now[1].at("DESC"), "NOTE2");
    EXPECT_EQ(now[1].at("TEXT"), kLong.substr(0, now[1].at("TEXT").size()));
    EXPECT_EQ(now[1].at("SIZE"), std::to_string(1 + 6 + kLong.size()));  // the whole value, not the shown text
  }
}

TEST(Entries, ReadAndWrittenBackIsNoChange) {
  TempDir dir;
  for (const Fixture& f : Fixtures()) {
    SCOPED_TRACE(f.name);
    const std::string path = dir.Write("a", f.bytes);
    ReadOptions options;
    options.lists = options.frames = options.pictures = true;
    FileInfo info = ReadFileInfo(path, options);
    WriteRequest r = AsListed(Listed(path));
    for (const auto& [k, v] : info.values)
      if (std::optional<Named> n = NamedOf(k)) r.values[static_cast<std::size_t>(*n)] = v;
    WriteResult w = WriteFileInfo(path, r, {});
    EXPECT_TRUE(w.unchanged) << w.status << " " << w.reason;
    EXPECT_EQ(ReadFile(path), f.bytes);
  }
}

}  // namespace
}  // namespace audio

namespace audio {
namespace {

// A value is taken up to its first zero byte, as every text a program
// gives is: a field copied from an ID3v1 block (zero-filled to its width)
// is its text, never a frame of several values or a value with zero bytes
// in it; and it is no change where the file holds that text.
TEST(Entries, ValuesEndAtTheirFirstZeroByte) {
  TempDir dir;
  const std::string padded = "Title" + std::string(5, '\0');
  for (const Fixture& f : Fixtures()) {
    SCOPED_TRACE(f.name);
    const std::string path = dir.Write("a", f.bytes);
    WriteRequest r;
    r.values[static_cast<std::size_t>(Named::kTitle)] = padded;
    r.values[static_cast<std::size_t>(Named::kArtist)] = std::string("A\0B", 3);
    WriteResult w = WriteFileInfo(path, r, {});
    ASSERT_EQ(w.status, 0) << w.reason;
    ReadOptions options;
    options.lists = options.frames = true;
    FileInfo info = ReadFileInfo(path, options);
    std::map<std::string, std::string> got(info.lists.begin(), info.lists.end());
    for (const auto& [k, v] : info.values) got[std::string(k)] = v;
    EXPECT_EQ(got["TITLE"], "Title");
    EXPECT_EQ(got["TITLE.0"], "1");
    EXPECT_EQ(got["ARTIST"], "A");
    const std::string now = ReadFile(path);
    EXPECT_EQ(now.find(padded), std::string::npos);
    // Written again: the file holds that text, nothing to do.
    EXPECT_TRUE(WriteFileInfo(path, r, {}).unchanged);
    EXPECT_EQ(ReadFile(path), now);
  }
}

}  // namespace
}  // namespace audio
