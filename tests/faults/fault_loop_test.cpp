// Every public operation that touches a file, run again and again through
// the REXX call frame with a fault at its first file call, then at its
// second, and so on until a run meets no fault. After every run:
//   - what the REXX program sees is true: success only when the operation
//     did all of its work, and then exactly what a run without faults gives;
//   - every file of the folder is the old one or the new one, byte for byte
//     (the old one after a failure), and no other file is left behind; only
//     a disk that keeps failing after breaking a write off part-way may
//     leave a file whose bytes are each the old or the new one at its place;
//   - no descriptor is left open;
//   - EINTR and short transfers are retried, never reported as failures.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../mpeg/fixtures.h"
#include "../audio/format_fixtures.h"
#include "../rexx/call.h"
#include "support/faulty_files.h"
#include "support/saa_fake.h"
#include "support/temp_file.h"

namespace {

using rexx_test::Call;
using testing_support::FaultyFiles;
using testing_support::Fault;
using testing_support::FileCall;
using testing_support::TempDir;

using Files = std::map<std::string, std::string>;  // name in the folder -> permissions and bytes

Files Snapshot(const std::string& dir) {
  Files files;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return files;
  while (const dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    std::string path = dir + "/" + name;
    if (::stat(path.c_str(), &st) != 0) continue;
    files[name] = std::to_string(st.st_mode & 07777) + " " + testing_support::ReadFile(path);
  }
  ::closedir(d);
  return files;
}

std::string Names(const Files& files) {
  std::string all;
  for (const auto& [name, bytes] : files) all += name + " (" + std::to_string(bytes.size()) + " bytes) ";
  return all;
}

// What the REXX program can see after the operation.
struct Observed {
  bool success = false;
  std::string answer;
};

struct Operation {
  const char* name;
  std::function<void(const TempDir& dir)> setup;
  // Runs the operation, arming `files` just around the calls under test.
  std::function<Observed(const TempDir& dir, FaultyFiles& files, const Fault& fault)> run;
};

std::string Variables() {
  std::string all;
  for (const auto& [name, value] : saa_fake::state().variables) all += name + "=" + value + "\n";
  return all;
}

std::string Text(APIRET rc, const std::string& text) { return rc == 0 ? text : "error " + std::to_string(rc); }

// One REXX call, its result or its error number.
std::string Rexx(rexx_test::Export fn, const std::vector<std::string>& args) {
  rexx_test::Result r = Call(fn, args);
  return Text(r.rc, r.text);
}

const std::vector<Fault> kKinds = {
    {0, EIO, false},    {0, EIO, true},    {0, ENOSPC, false},         {0, ENOSPC, true},
    {0, EACCES, false}, {0, EACCES, true}, {0, EINTR, false},          {0, Fault::kShort, false},
    {0, Fault::kShort, true},    {0, EPERM, false}, {0, EPERM, true},   {0, EEXIST, false},
    {0, EEXIST, true},           {0, ENOSPC, false, true}, {0, EIO, false, true}, {0, ENOSPC, true, true},
};

// After a write broken off part-way on a disk that then keeps failing, the
// old bytes cannot be put back: what is asked then is that every byte of
// every file is the old one or the new one at its place (the audio, which
// both share, untouched), the file of the old length or the new one (an
// MP4 moov moved to the end in steps), and that the failure is answered.
bool Mixed(const Files& old_files, const Files& new_files, const Files& now) {
  if (now.size() != old_files.size()) return false;
  for (const auto& [name, bytes] : now) {
    auto o = old_files.find(name), n = new_files.find(name);
    if (o == old_files.end() || n == new_files.end()) return false;
    if (bytes.size() != o->second.size() && bytes.size() != n->second.size()) return false;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const bool old_byte = i < o->second.size() && bytes[i] == o->second[i];
      const bool new_byte = i < n->second.size() && bytes[i] == n->second[i];
      if (!old_byte && !new_byte) return false;
    }
  }
  return true;
}

struct LoopCount {
  int points = 0;  // the file calls of a run without faults
  int runs = 0;    // runs with a fault armed, all kinds together
};

LoopCount RunFaultLoop(const Operation& op) {
  FaultyFiles files;
  TempDir reference;
  op.setup(reference);
  const Files old_files = Snapshot(reference.path());
  saa_fake::Reset();
  const Observed expected = op.run(reference, files, Fault{});
  LoopCount count{files.calls(), 0};
  const Files new_files = Snapshot(reference.path());
  EXPECT_TRUE(expected.success) << op.name << ": " << expected.answer;
  EXPECT_GT(count.points, 0);

  for (Fault fault : kKinds) {
    for (fault.at = 1;; ++fault.at) {
      SCOPED_TRACE(std::string(op.name) + ": " + testing_support::Describe(fault));
      TempDir dir;
      op.setup(dir);
      const int descriptors = testing_support::OpenDescriptors();
      saa_fake::Reset();
      Observed seen = op.run(dir, files, fault);
      ++count.runs;
      const bool met = files.calls() >= fault.at;
      const std::string struck = files.struck() ? testing_support::CallName(*files.struck()) : "nothing";
      SCOPED_TRACE("struck " + struck + "; answer: " + seen.answer);
      Files now = Snapshot(dir.path());
      EXPECT_EQ(testing_support::OpenDescriptors(), descriptors) << "a descriptor left open";
      if (seen.success) {
        EXPECT_EQ(seen.answer, expected.answer) << "success answered with other values";
        EXPECT_TRUE(now == new_files) << "success answered, but the folder holds " << Names(now);
      } else if (fault.partial && fault.persistent) {
        EXPECT_TRUE(now == old_files || Mixed(old_files, new_files, now))
            << "failure answered, and the folder holds " << Names(now);
      } else {
        EXPECT_TRUE(now == old_files) << "failure answered, but the folder holds " << Names(now);
      }
      if (fault.error == EINTR || fault.error == Fault::kShort) {
        EXPECT_TRUE(seen.success) << "an interrupted or short call was not retried";
      }
      if (!met || ::testing::Test::HasFailure()) break;
    }
  }
  return count;
}

// ---- the operations -------------------------------------------------------

std::string Handle(const std::string& file, const std::string& mode) { return Rexx(mpgCreateTag, {file, mode}); }

// The fields and header of a TagFile as mpgGetHeader and the getters show them.
std::string TagAnswer(const std::string& h) {
  Rexx(mpgGetHeader, {h, "hdr"});
  return Variables() + Rexx(mpgGetTitle, {h}) + "|" + Rexx(mpgGetArtist, {h}) + "|" + Rexx(mpgGetAlbum, {h}) + "|" +
         Rexx(mpgGetYear, {h}) + "|" + Rexx(mpgGetComment, {h}) + "|" + Rexx(mpgGetGenre, {h});
}

const std::string kAudio = mpeg_fixtures::Audio(3000);
const std::string kTagged = kAudio + mpeg_fixtures::TagBlock("Old title", "Artist", "Album", "1999", "note", 17);

Operation CreateAndReadTag() {
  return {"mpgCreateTag + mpgReadTag", [](const TempDir& d) { d.Write("a.mp3", kTagged); },
          [](const TempDir& d, FaultyFiles& files, const Fault& fault) {
            files.Arm(fault);
            std::string h = Handle(d.path() + "/a.mp3", "1");
            Rexx(mpgReadTag, {h});
            files.Disarm();
            Observed o;
            o.answer = TagAnswer(h);
            // A failed stream shows as the size -1.
            o.success = saa_fake::state().variables["HDR.SIZE"] != "-1";
            if (!o.success) {
              EXPECT_EQ(Rexx(mpgGetTitle, {h}), "") << "fields of a failed read";
            }
            Rexx(mpgFreeTag, {h});
            return o;
          }};
}

// mpgWriteTag after a read and a new title; mpgIsThereATag says whether the
// tag reached the file: a failed stream answers "2".
Operation WriteTag(const char* name, const std::string& before) {
  return {name, [before](const TempDir& d) { d.Write("a.mp3", before); },
          [](const TempDir& d, FaultyFiles& files, const Fault& fault) {
            std::string h = Handle(d.path() + "/a.mp3", "2");
            Rexx(mpgReadTag, {h});
            Rexx(mpgSetTitle, {h, "New title"});
            files.Arm(fault);
            Rexx(mpgWriteTag, {h});
            files.Disarm();
            Observed o;
            o.answer = Rexx(mpgIsThereATag, {h});
            o.success = o.answer == "1";
            Rexx(mpgFreeTag, {h});
            return o;
          }};
}

Operation ReadInfo(const char* name, const std::string& file) {
  return {name, [file](const TempDir& d) { d.Write("a.mp3", file); },
          [](const TempDir& d, FaultyFiles& files, const Fault& fault) {
            files.Arm(fault);
            std::string result = Rexx(mpgReadInfo, {d.path() + "/a.mp3", "info"});
            files.Disarm();
            Observed o;
            o.success = result == "0";
            o.answer = result + "\n" + Variables();
            if (!o.success) {
              EXPECT_EQ(Variables(), "") << "variables set by a failed read";
            }
            return o;
          }};
}

Operation WriteInfo(const char* name, const std::string& before, const std::string& options, bool fields = true) {
  return {name, [before](const TempDir& d) { d.Write("a.mp3", before); },
          [options, fields](const TempDir& d, FaultyFiles& files, const Fault& fault) {
            if (fields) {
              saa_fake::state().variables["NEW.TITLE"] = "New title";
              saa_fake::state().variables["NEW.ARTIST"] = "Новый исполнитель";
            }
            files.Arm(fault);
            std::string result = Rexx(mpgWriteInfo, {d.path() + "/a.mp3", "new", options});
            files.Disarm();
            return Observed{result == "0", result};
          }};
}

// A picture added from a file of its own, copied into the new tag.
Operation AddPicture(const char* name, const std::string& before, const std::string& picture) {
  return {name,
          [before, picture](const TempDir& d) {
            d.Write("a.mp3", before);
            d.Write("cover.png", picture);
          },
          [](const TempDir& d, FaultyFiles& files, const Fault& fault) {
            saa_fake::state().variables["NEW.PICTURE.0"] = "1";
            saa_fake::state().variables["NEW.PICTURE.1.TYPE"] = "3";
            saa_fake::state().variables["NEW.PICTURE.1.FILE"] = d.path() + "/cover.png";
            files.Arm(fault);
            std::string result = Rexx(mpgWriteInfo, {d.path() + "/a.mp3", "new", ""});
            files.Disarm();
            return Observed{result == "0", result};
          }};
}

// A picture's bytes written to a file of their own.
Operation ExportPicture(const char* name, const std::string& file) {
  return {name, [file](const TempDir& d) { d.Write("a.mp3", file); },
          [](const TempDir& d, FaultyFiles& files, const Fault& fault) {
            files.Arm(fault);
            std::string result = Rexx(mpgReadPicture, {d.path() + "/a.mp3", "1", d.path() + "/cover.png"});
            files.Disarm();
            return Observed{result == "0", result};
          }};
}

Operation CreateControlFile() {
  return {"ctlCreate with an include",
          [](const TempDir& d) {
            d.Write("main.ctl", "first 1\n#define @x@ macro\n#include sub.ctl\nlast @x@\n");
            d.Write("sub.ctl", "inner 2\nfirst again\n");
          },
          [](const TempDir& d, FaultyFiles& files, const Fault& fault) {
            files.Arm(fault);
            std::string h = Rexx(ctlCreate, {d.path() + "/main.ctl"});
            files.Disarm();
            Observed o;
            std::string existed = Rexx(ctlWasExist, {h});
            o.answer = existed;
            for (const char* key : {"first", "inner", "last"})
              for (const char* n : {"1", "2"}) o.answer += "|" + Rexx(ctlGetMValue, {h, key, n});
            o.success = existed == "1";
            if (!o.success) {
              EXPECT_EQ(o.answer, "2||||||") << "part of the settings kept";
            }
            Rexx(ctlFree, {h});
            return o;
          }};
}

TEST(FaultLoop, EveryFileOperation) {
  // Larger than the writer's first read, which then reads the rest.
  const std::string tag = mpeg_fixtures::Tag24(mpeg_fixtures::Frame24("TIT2", "\3Old") +
                                                   mpeg_fixtures::Frame24("TPE1", "\3Old artist"),
                                               9000);
  const std::string v1 = mpeg_fixtures::TagBlock("v1 title", "v1 artist");
  // A title before a picture larger than the first read: the stretch
  // written in place holds the picture too.
  const std::string picture_tag = mpeg_fixtures::Tag24(
      mpeg_fixtures::Frame24("TIT2", "\3Old") +
          mpeg_fixtures::Frame24("APIC", std::string("\0image/png\0\3\0", 13) + std::string(40000, 'p')) +
          mpeg_fixtures::Frame24("TALB", "\3Album after the picture"),
      500);
  const std::string tight_picture_tag = mpeg_fixtures::Tag24(
      mpeg_fixtures::Frame24("TIT2", "\3Old") +
          mpeg_fixtures::Frame24("APIC", std::string("\0image/png\0\3\0", 13) + std::string(40000, 'p')),
      10);
  const std::vector<Operation> operations = {
      CreateAndReadTag(),
      WriteTag("mpgWriteTag appending", kAudio),
      WriteTag("mpgWriteTag overwriting", kTagged),
      ReadInfo("mpgReadInfo", mpeg_fixtures::Tag24(mpeg_fixtures::Frame24("TIT2", "\3Title") +
                                                       mpeg_fixtures::Frame24("TPE1", "\3Artist"),
                                                   200) +
                                  mpeg_fixtures::Frames(60) + mpeg_fixtures::TagBlock("v1 title")),  // past the first read
      // Frames and audio beyond the first read: the walk and the frame
      // search read on.
      ReadInfo("mpgReadInfo, a tag past the first read",
               mpeg_fixtures::Tag24(mpeg_fixtures::Frame24("TIT2", "\3Title") +
                                        mpeg_fixtures::Frame24("APIC", std::string("\0image/png\0\3\0", 13) +
                                                                           std::string(20000, 'p')) +
                                        mpeg_fixtures::Frame24("TPE1", "\3Artist"),
                                    200) +
                   std::string(5000, 'j') + mpeg_fixtures::Frames(60) + mpeg_fixtures::TagBlock("v1 title")),
      WriteInfo("mpgWriteInfo in place", tag + mpeg_fixtures::Frames(10) + v1, ""),
      WriteInfo("mpgWriteInfo by rename", mpeg_fixtures::Frames(10) + v1, ""),
      WriteInfo("mpgWriteInfo with a new ID3v1 block", tag + mpeg_fixtures::Frames(10) + v1, "v1"),
      WriteInfo("mpgWriteInfo, the ID3v1 block alone", tag + mpeg_fixtures::Frames(10) + v1, "v1=1251", false),
      WriteInfo("mpgWriteInfo adding an ID3v1 block", tag + mpeg_fixtures::Frames(10), "v1", false),
      WriteInfo("mpgWriteInfo removing the ID3v1 block", tag + mpeg_fixtures::Frames(10) + v1, "nov1", false),
      WriteInfo("mpgWriteInfo in place before a picture", picture_tag + mpeg_fixtures::Frames(10), ""),
      WriteInfo("mpgWriteInfo by rename, a picture carried", tight_picture_tag + mpeg_fixtures::Frames(10), ""),
      // An unsynchronised tag made 2.4: its frames taken apart and put
      // back, more of them than the new file's buffer holds.
      WriteInfo("mpgWriteInfo v24, 300 KB unsynchronised",
                mpeg_fixtures::Tag(3, mpeg_fixtures::Unsynchronised(
                                          mpeg_fixtures::Text(3, "TIT2", "Old") +
                                          mpeg_fixtures::Frame(3, "APIC", std::string("\0image/png\0\3\0", 13) +
                                                                              std::string(150000, 'p') + std::string(99, '\xFF') +
                                                                              std::string(150000, 'q'))),
                                   100, '\x80') +
                    mpeg_fixtures::Frames(10),
                "v24"),
      // A megabyte of audio after a tag that grows: its whole blocks shared
      // where the file system can, else read and written.
      WriteInfo("mpgWriteInfo by rename, blocks shared", [] {
                  std::string frames;
                  while (frames.size() < (1u << 20)) frames += mpeg_fixtures::Frames(100);
                  return mpeg_fixtures::Tag24(mpeg_fixtures::Frame24("TIT2", "\3Old"), 0) + frames;
                }(), ""),
      // No tag, and the audio after other bytes: the frame search reads on.
      WriteInfo("mpgWriteInfo by rename, audio after 9 KB", std::string(9000, 'j') + mpeg_fixtures::Frames(10), ""),
      // 2.3 to 2.4 with frames past the first read.
      WriteInfo("mpgWriteInfo v24, frames past the first read",
                mpeg_fixtures::Tag(3, mpeg_fixtures::Frame(3, "APIC", std::string("\0image/png\0\3\0", 13) + std::string(9000, 'p')) +
                                          mpeg_fixtures::Text(3, "TYER", "1988") + mpeg_fixtures::Text(3, "TDAT", "0105"),
                                  100) +
                    mpeg_fixtures::Frames(10),
                "v24"),
      // FLAC and Ogg: the comment in place, in a new file, in pages renumbered.
      WriteInfo("mpgWriteInfo, FLAC in place", format_fixtures::Flac({"TITLE=Old", "ALBUM=Kept"}), ""),
      WriteInfo("mpgWriteInfo, FLAC by rename", format_fixtures::Flac({"TITLE=Old", "ALBUM=Kept"}, 0), ""),
      // Another stream's page among the audio and bytes that are no page
      // at the end are copied as they are; more pages than the new file's
      // buffer holds.
      WriteInfo("mpgWriteInfo, Ogg Vorbis pages renumbered", [] {
                  const std::string v = format_fixtures::Vorbis(
                      format_fixtures::VorbisCommentPacket({"TITLE=Old", "COMMENT=" + std::string(70000, 'c')}), 75);
                  const std::size_t last = v.rfind("OggS");
                  return v.substr(0, last) + format_fixtures::OggPage(9, 0, 0, "other") + v.substr(last) + "TRAILING";
                }(), ""),
      WriteInfo("mpgWriteInfo, Opus in place", format_fixtures::Opus({"TITLE=Old"}, std::string(300, '\0')), ""),
      WriteInfo("mpgWriteInfo, MP4 offsets moved",
                format_fixtures::Mp4(format_fixtures::Mp4Text("\xA9nam", "Old"), true), ""),
      // moov after mdat and no room: the new one at the end, in steps.
      WriteInfo("mpgWriteInfo, MP4 moov moved to the end",
                format_fixtures::Mp4(format_fixtures::Mp4Text("\xA9nam", "Old"), false), ""),
      WriteInfo("mpgWriteInfo, MP4 in place",
                format_fixtures::Mp4(format_fixtures::Mp4Text("\xA9nam", "Old"), false, "",
                                     format_fixtures::Atom("free", std::string(500, '\0'))),
                ""),
      // More than the new file's buffer holds: written while it is read.
      AddPicture("mpgWriteInfo adding a picture from a file", tag + mpeg_fixtures::Frames(10),
                 std::string("\x89PNG\r\n\x1A\n", 8) + std::string(300000, 'p')),
      ExportPicture("mpgReadPicture", picture_tag + mpeg_fixtures::Frames(10)),
      // An unsynchronised picture: taken apart and put back in pieces.
      ExportPicture("mpgReadPicture, unsynchronised",
                    mpeg_fixtures::Tag(3, mpeg_fixtures::Unsynchronised(mpeg_fixtures::Frame(
                                              3, "APIC", std::string("\0image/png\0\3\0", 13) + std::string(30000, '\xFF'))),
                                       100, '\x80') +
                        mpeg_fixtures::Frames(10)),
      AddPicture("mpgWriteInfo adding a picture to FLAC", format_fixtures::Flac({"TITLE=x"}, 100),
                 std::string("\x89PNG\r\n\x1A\n", 8) + std::string(70000, 'p')),
      AddPicture("mpgWriteInfo adding a picture to MP4",
                 format_fixtures::Mp4(format_fixtures::Mp4Text("\xA9nam", "Old"), true),
                 std::string("\x89PNG\r\n\x1A\n", 8) + std::string(70000, 'p')),
      ExportPicture("mpgReadPicture, FLAC", format_fixtures::Flac({"TITLE=x"})),
      ExportPicture("mpgReadPicture, Ogg",
                    format_fixtures::Vorbis(format_fixtures::VorbisCommentPacket(
                        {"METADATA_BLOCK_PICTURE=" + format_fixtures::Base64(format_fixtures::PictureBlock(30000))}))),
      CreateControlFile(),
  };
  for (const Operation& op : operations) {
    LoopCount count = RunFaultLoop(op);
    std::printf("%-40s %3d fault points, %4d runs\n", op.name, count.points, count.runs);
    ::testing::Test::RecordProperty(op.name, count.points);
  }
}

}  // namespace
