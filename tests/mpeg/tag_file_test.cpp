/*
 * Checks TagFile, which reads the tag at a file's end and the frame header at its start into one
 * MpegTag and writes the tag back. Most tests run it over a MemoryStream, so they can count reads
 * and compare every byte; the last ones go through TagFile::Create and real paths. Creating an
 * object reads nothing, ReadTag fills the fields, a test may change them, and WriteTag replaces
 * the tag or appends one. Errors show in the stream's failed state and in a size of -1.
 */
#include "mpeg/tag_file.h"

#include <gtest/gtest.h>

#include <functional>

#include "mpeg/fixtures.h"
#include "mpeg/memory_stream.h"
#include "support/temp_file.h"

namespace mpeg {
namespace {

using mpeg_fixtures::Audio;
using mpeg_fixtures::Riff;

// The TagFile owns the stream; the raw pointer only lets a test look at it and is good as long as
// file lives.
struct Memory {
  explicit Memory(std::string bytes, bool writable = true) {
    auto s = std::make_unique<MemoryStream>(std::move(bytes), writable);
    // Must come before the move, which leaves s empty.
    stream = s.get();
    file = std::make_unique<TagFile>(std::move(s));
  }
  MemoryStream* stream;
  std::unique_ptr<TagFile> file;
};

TEST(TagFile, FreshObjectHoldsNothing) {
  Memory m(Audio(1000) + mpeg_fixtures::TagBlock("Title"));
  const MpegTag& t = m.file->tag();
  EXPECT_TRUE(t.fields.title.empty());
  EXPECT_EQ(t.fields.genre, 0);
  EXPECT_EQ(t.header.bit_rate, 0);
  EXPECT_EQ(t.header.size, 0);
  EXPECT_EQ(m.stream->reads(), 0);  // creating reads nothing
}

TEST(TagFile, ReadsTagAndHeader) {
  Memory m(Audio(1000) + mpeg_fixtures::TagBlock("Title", "Artist", "Album", "1999", "Comment", 17));
  m.file->ReadTag();
  const MpegTag& t = m.file->tag();
  EXPECT_EQ(t.fields.title.view(), "Title");
  EXPECT_EQ(t.fields.artist.view(), "Artist");
  EXPECT_EQ(t.fields.year.view(), "1999");
  EXPECT_EQ(t.fields.genre, 17);
  EXPECT_EQ(t.header.bit_rate, 128);
  EXPECT_EQ(t.header.sample_rate, 44100);
  // The size is that of the whole file, tag included: 1000 + 128.
  EXPECT_EQ(t.header.size, 1128);
  EXPECT_EQ(t.header.riff_header_size, 0);
  EXPECT_EQ(m.stream->reads(), 2);  // first bytes and last 128, nothing between
}

TEST(TagFile, NoTagLeavesFieldsEmptyButFillsTheHeader) {
  Memory m(Audio(1000));
  m.file->ReadTag();
  EXPECT_TRUE(m.file->tag().fields.title.empty());
  EXPECT_EQ(m.file->tag().header.mpeg_version, 16);
  EXPECT_EQ(m.file->tag().header.size, 1000);
}

TEST(TagFile, RiffSearchCostsOneMoreRead) {
  // The sync at 70 is reported as 71. The second file has its sync at 600, beyond the search
  // range, and still costs just the one extra read.
  Memory m(Riff(70, 2000));
  m.file->ReadTag();
  EXPECT_EQ(m.file->tag().header.riff_header_size, 71);
  EXPECT_EQ(m.file->tag().header.bit_rate, 128);
  EXPECT_EQ(m.stream->reads(), 3);
  Memory none(Riff(600, 2000));
  none.file->ReadTag();
  EXPECT_EQ(none.file->tag().header.riff_header_size, 510);
  EXPECT_EQ(none.stream->reads(), 3);
}

TEST(TagFile, ShortRiffWithoutSyncFindsNoFrameAndStaysWritable) {
  Memory m(Riff(0, 300));
  m.file->ReadTag();
  EXPECT_EQ(m.file->tag().header.riff_header_size, 0);
  EXPECT_EQ(m.file->tag().header.size, 300);
  // With no frame found the header is decoded from zero bytes, whose layer is reserved. That is
  // not a stream error, so the write below still appends its 128 bytes: 300 + 128 = 428.
  EXPECT_EQ(m.file->tag().header.layer, 255);
  EXPECT_FALSE(m.stream->failed());
  m.file->WriteTag();
  EXPECT_EQ(m.stream->bytes().size(), 428u);
}

TEST(TagFile, FileShorterThan128BytesFailsItsStream) {
  Memory m(Audio(100));
  m.file->ReadTag();
  // The last 128 bytes of a 100-byte file would start before its beginning, so the size turns into
  // -1 and the stream fails. What was read earlier stays.
  EXPECT_EQ(m.file->tag().header.size, -1);
  EXPECT_EQ(m.file->tag().header.bit_rate, 128);  // the first bytes were read before
  EXPECT_TRUE(m.stream->failed());
  Memory riff(Riff(0, 100));
  riff.file->ReadTag();  // must end although the stream failed
  EXPECT_EQ(riff.file->tag().header.riff_header_size, 0);
}

TEST(TagFile, WriteAppendsToAFileWithoutTag) {
  std::string audio = Audio(1000);
  Memory m(audio);
  // No ReadTag comes first, so the fields are still empty and the genre is 0: the new block is the
  // mark and 125 zeros.
  m.file->WriteTag();
  ASSERT_EQ(m.stream->bytes().size(), 1128u);
  EXPECT_EQ(m.stream->bytes().substr(0, 1000), audio);
  EXPECT_EQ(m.stream->bytes().substr(1000), "TAG" + std::string(125, '\0'));
  m.file->WriteTag();  // the second write replaces the first block
  EXPECT_EQ(m.stream->bytes().size(), 1128u);
}

TEST(TagFile, WriteReplacesTheBlockInPlace) {
  std::string audio = Audio(1000);
  Memory m(audio + mpeg_fixtures::TagBlock("Old", "  "));
  m.file->ReadTag();
  m.file->tag().fields.title = text::Text::CutFrom("New");
  m.file->WriteTag();
  ASSERT_EQ(m.stream->bytes().size(), 1128u);
  EXPECT_EQ(m.stream->bytes().substr(0, 1000), audio);
  // The block starts at 1000, so the title is at 1003 and the artist at 1033.
  EXPECT_EQ(m.stream->bytes().substr(1003, 4), std::string("New\0", 4));
  // The blank artist, still as read, keeps its bytes: it is not written as "?".
  EXPECT_EQ(m.stream->bytes().substr(1033, 30), std::string("  ") + std::string(28, '\0'));
}

// A rewrite keeps what the program did not change: blank fields, bytes after
// a field's zero byte, the genre and the ID3v1.1 track number.
TEST(TagFile, RewriteKeepsWhatWasNotChanged) {
  std::string block = mpeg_fixtures::TagBlock("Title", "", "Album\0junk", "", "Note", 200);
  // The comment takes bytes 97 to 126 of the block. A zero at 125 followed by a nonzero byte at
  // 126 makes the last one a track number and leaves 28 bytes of text.
  block[125] = '\0';
  block[126] = 9;  // track 9
  // Each row states one change twice: on the fields through the program, and on the raw block as
  // the bytes it should cause. A comment of 30 bytes needs 97 to 126 and so overwrites the track;
  // one of up to 28 ends at 124 and leaves it alone.
  const struct {
    const char* what;
    std::function<void(TagFields&)> change;
    std::function<void(std::string&)> expect;  // from the old block to the new
  } rows[] = {
      {"nothing changed: the same bytes", [](TagFields&) {}, [](std::string&) {}},
      {"title changed",
       [](TagFields& f) { f.title = text::Text::CutFrom("New"); },
       [](std::string& b) { b.replace(3, 30, std::string("New") + std::string(27, '\0')); }},
      {"comment changed, fits 28 bytes: the track stays",
       [](TagFields& f) { f.comment = text::Text::CutFrom("Other"); },
       [](std::string& b) { b.replace(97, 28, std::string("Other") + std::string(23, '\0')); }},
      {"comment of 30 bytes: it takes the track's bytes",
       [](TagFields& f) { f.comment = text::Text::CutFrom(std::string(30, 'c')); },
       [](std::string& b) { b.replace(97, 30, std::string(30, 'c')); }},
      {"track set: the comment keeps 28 bytes",
       [](TagFields& f) { f.track = 12; },
       [](std::string& b) { b[126] = 12; }},
      {"track removed",
       [](TagFields& f) { f.track = 0; },
       [](std::string& b) { b[126] = 0; }},
      {"genre changed", [](TagFields& f) { f.genre = 17; }, [](std::string& b) { b[127] = 17; }},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    std::string audio = Audio(1000);
    Memory m(audio + block);
    m.file->ReadTag();
    EXPECT_EQ(m.file->tag().fields.track, 9);
    EXPECT_EQ(m.file->tag().fields.artist.view(), "?");  // as the original functions read it
    r.change(m.file->tag().fields);
    m.file->WriteTag();
    std::string want = block;
    r.expect(want);
    // Comparing the whole file means that any byte changed beyond the row's own fails, including
    // an empty artist written back as the "?" it was read as.
    EXPECT_EQ(m.stream->bytes(), audio + want);
  }
}

TEST(TagFile, HundredByteFileStartingWithTagHasNone) {
  // A tag is the last 128 bytes of a file, so a mark at the start of a shorter file does not
  // count. Writing appends at 100 and gives 228 bytes.
  std::string bytes = "TAG" + std::string(97, 'x');
  Memory m(bytes);
  EXPECT_FALSE(m.file->IsThereATag());
  m.file->WriteTag();
  EXPECT_EQ(m.stream->bytes().size(), 228u);
  EXPECT_EQ(m.stream->bytes().substr(100, 3), "TAG");
}

TEST(TagFile, ReadOnlyWriteFailsTheStream) {
  std::string bytes = Audio(1000) + mpeg_fixtures::TagBlock("T");
  Memory m(bytes, /*writable=*/false);
  EXPECT_TRUE(m.file->IsThereATag());
  m.file->WriteTag();
  EXPECT_EQ(m.stream->bytes(), bytes);
  // The tag is still there, but the refused write has failed the stream, and from then on a tag is
  // no longer reported.
  EXPECT_FALSE(m.file->IsThereATag());
}

TEST(TagFile, FailedOpenReadsAsZeroBytes) {
  auto file = TagFile::Create(text::Text::CutFrom("/no/such/file.mp3"), 1);
  // A failed open still yields an object, so a caller cannot tell from the pointer. The values
  // below are those of four zero bytes, with the size at -1 as the sign of failure.
  ASSERT_NE(file, nullptr);
  file->ReadTag();
  const HeaderProperties& h = file->tag().header;
  EXPECT_EQ(h.bit_rate, 0);
  EXPECT_EQ(h.sample_rate, 11025);
  EXPECT_EQ(h.mpeg_version, 37);
  EXPECT_EQ(h.layer, 255);
  EXPECT_EQ(h.size, -1);
  EXPECT_EQ(h.riff_header_size, 0);
}

TEST(TagFile, BadModePrintsTheMessageAndCreatesNothing) {
  // The message goes to standard output, once for each refused mode, so both calls must run before
  // the captured text is fetched.
  testing::internal::CaptureStdout();
  EXPECT_EQ(TagFile::Create(text::Text::CutFrom("x"), 3), nullptr);
  EXPECT_EQ(TagFile::Create(text::Text::CutFrom("x"), 0), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "mpgCreateTag: Incorrect stream opening mode!\r\n"
            "mpgCreateTag: Incorrect stream opening mode!\r\n");
}

TEST(TagFile, RealFileRoundTrip) {
  testing_support::TempFile f(Audio(1000));
  {
    // The inner scope destroys this object before the path is opened again, so the second one can
    // only know what reached the file.
    auto file = TagFile::Create(text::Text::CutFrom(f.path()), 2);
    file->ReadTag();
    file->tag().fields.artist = text::Text::CutFrom("Someone");
    file->WriteTag();
  }
  auto again = TagFile::Create(text::Text::CutFrom(f.path()), 1);
  again->ReadTag();
  EXPECT_EQ(again->tag().fields.artist.view(), "Someone");
  EXPECT_EQ(again->tag().fields.title.view(), "?");  // a file without a tag: nothing to keep
  EXPECT_EQ(again->tag().header.size, 1128);
}

}  // namespace
}  // namespace mpeg
