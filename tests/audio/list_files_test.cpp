// mpgListFiles' walk of a music folder as users keep them: links to
// folders and files followed, a link back to a folder above reported and
// not walked forever, files named outright taken, other files and hidden
// ones left out, and what cannot be walked said by path and reason.
#include "audio/list_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "os/file_calls.h"
#include "support/faulty_files.h"
#include "support/temp_file.h"

namespace audio {
namespace {

using testing_support::TempDir;

std::string Names(const FoundFiles& l, const std::string& base) {
  std::string out;
  for (const std::string& f : l.files) out += (out.empty() ? "" : " ") + f.substr(f.find(base) == 0 ? base.size() + 1 : 0);
  return out;
}

FoundFiles List(std::initializer_list<std::string> paths) {
  std::vector<std::string_view> views(paths.begin(), paths.end());
  return ListAudioFiles(views);
}

TEST(ListFiles, AFolderTreeWithLinks) {
  TempDir dir;
  const std::string& d = dir.path();
  dir.Write("music/b/02.mp3", "x");
  dir.Write("music/b/01.MP3", "x");
  dir.Write("music/a.flac", "x");
  dir.Write("music/c/song.m4a", "x");
  dir.Write("music/c/cover.jpg", "x");
  dir.Write("music/c/.hidden.mp3", "x");
  dir.Write("music/c/._song.mp3", "x");
  dir.Write("elsewhere/x/linked.ogg", "x");
  dir.Write("elsewhere/single.mp3", "x");
  ASSERT_EQ(symlink((d + "/elsewhere/x").c_str(), (d + "/music/d").c_str()), 0);           // a link to a folder
  ASSERT_EQ(symlink((d + "/elsewhere/single.mp3").c_str(), (d + "/music/e.mp3").c_str()), 0);  // to a file
  ASSERT_EQ(symlink((d + "/music").c_str(), (d + "/music/c/loop").c_str()), 0);            // back up: a loop
  ASSERT_EQ(symlink((d + "/nothing.mp3").c_str(), (d + "/music/gone.mp3").c_str()), 0);     // to nothing
  ASSERT_EQ(symlink((d + "/nothing.txt").c_str(), (d + "/music/gone.txt").c_str()), 0);     // not audio: none of ours
  ASSERT_EQ(symlink((d + "/nothing").c_str(), (d + "/music/gone").c_str()), 0);             // may have been a folder
  ASSERT_EQ(mkfifo((d + "/music/pipe.mp3").c_str(), 0644), 0);                             // no file to read
  ASSERT_EQ(symlink("self.mp3", (d + "/music/self.mp3").c_str()), 0);                       // a link to itself
  FoundFiles l = List({d + "/music"});
  // A folder's files before its folders: an album's files stay together.
  EXPECT_EQ(Names(l, d), "music/a.flac music/e.mp3 music/b/01.MP3 music/b/02.mp3 music/c/song.m4a "
                         "music/d/linked.ogg");
  ASSERT_EQ(l.problems.size(), 4u);
  EXPECT_EQ(l.problems[0], d + "/music/gone: not found");
  EXPECT_EQ(l.problems[1], d + "/music/gone.mp3: not found");
  EXPECT_EQ(l.problems[2], d + "/music/self.mp3: Too many levels of symbolic links");
  EXPECT_EQ(l.problems[3], d + "/music/c/loop: a folder already listed as " + d + "/music; not walked again");

  // A link that comes before the folder it leads to: the folder is named as
  // listed through the link, not as a link back.
  dir.Write("other/z/song.mp3", "x");
  ASSERT_EQ(symlink((d + "/other/z").c_str(), (d + "/other/a").c_str()), 0);
  FoundFiles o = List({d + "/other"});
  EXPECT_EQ(Names(o, d), "other/a/song.mp3");
  ASSERT_EQ(o.problems.size(), 1u);
  EXPECT_EQ(o.problems[0], d + "/other/z: a folder already listed as " + d + "/other/a; not walked again");

  // The same through a link given as the argument, with or without "/".
  ASSERT_EQ(symlink((d + "/music/b").c_str(), (d + "/albums").c_str()), 0);
  for (const char* arg : {"/albums", "/albums/", "/albums//"})
    EXPECT_EQ(Names(List({d + arg}), d), "albums/01.MP3 albums/02.mp3") << arg;
}

TEST(ListFiles, FilesNamedOutrightAndSeveralArguments) {
  TempDir dir;
  const std::string& d = dir.path();
  dir.Write("a/1.mp3", "x");
  dir.Write("track", "x");       // no extension: named outright, it is taken
  dir.Write("notes.txt", "x");
  FoundFiles l = List({d + "/track", d + "/a", d + "/notes.txt", d + "/missing", d + "/a/"});
  EXPECT_EQ(Names(l, d), "track a/1.mp3 notes.txt");  // a folder given twice is walked once
  ASSERT_EQ(l.problems.size(), 1u);
  EXPECT_EQ(l.problems[0], d + "/missing: not found");
  EXPECT_EQ(List({""}).problems.at(0), ": not found");
  EXPECT_EQ(List({"/dev/null"}).problems.at(0), "/dev/null: not a regular file or a folder");
}

TEST(ListFiles, ATreeDeeperThanAnyCollectionIsReportedNotWalked) {
  TempDir dir;
  std::string deep = "t";
  for (int i = 0; i < 64; ++i) deep += "/d";
  dir.Write(deep + "/too-deep.mp3", "x");
  dir.Write("t/d/shallow.mp3", "x");
  FoundFiles l = List({dir.path() + "/t"});
  EXPECT_EQ(Names(l, dir.path()), "t/d/shallow.mp3");
  ASSERT_EQ(l.problems.size(), 1u);
  EXPECT_EQ(l.problems[0], dir.path() + "/" + deep + ": more than 64 folders deep; not walked");
}

TEST(ListFiles, AFolderThatCannotBeReadIsReported) {
  TempDir dir;
  dir.Write("m/a/1.mp3", "x");
  dir.Write("m/b/2.mp3", "x");
  testing_support::FaultyFiles faults;
  // The calls: stat and listing of m, stat of m/a and m/b, listing of m/a
  // (the fifth: it fails), listing of m/b.
  faults.Arm({.at = 5, .error = EACCES});
  FoundFiles l = List({dir.path() + "/m"});
  faults.Disarm();
  EXPECT_EQ(Names(l, dir.path()), "m/b/2.mp3");
  ASSERT_EQ(l.problems.size(), 1u);
  EXPECT_EQ(l.problems[0], dir.path() + "/m/a: Permission denied");
}

// Folder listings that stop part-way (a network share gone mid-listing)
// keep what they gave: only "/m/cut" gives its first name, and "/" its
// names, with every folder below it unreadable.
int CutListing(const char* path, std::vector<std::string>* names) {
  const std::string p(path);
  if (p == "/") return os::SystemFileCalls().read_folder(path, names);
  if (p.ends_with("/m/cut")) names->push_back("1.mp3");
  errno = p.ends_with("/m/cut") ? EIO : EACCES;
  return -1;
}

TEST(ListFiles, ListingsCutShortAndTheFileLimit) {
  TempDir dir;
  dir.Write("m/cut/1.mp3", "x");
  dir.Write("m/cut/2.mp3", "x");
  os::FileCalls cut = os::SystemFileCalls();
  cut.read_folder = CutListing;
  const os::FileCalls* was = os::SetFileCalls(&cut);
  FoundFiles l = List({dir.path() + "/m/cut", "/"});
  // The root's folders are reported under their own names, not "//bin".
  std::vector<std::string> root;
  for (const std::string& p : l.problems)
    if (p.find(dir.path()) != 0) root.push_back(p);
  os::SetFileCalls(was);
  EXPECT_EQ(Names(l, dir.path()), "m/cut/1.mp3");
  EXPECT_EQ(l.problems.at(0), dir.path() + "/m/cut: Input/output error");
  ASSERT_FALSE(root.empty());
  for (const std::string& p : root) EXPECT_TRUE(p.starts_with("/") && !p.starts_with("//") && p.ends_with(": Permission denied")) << p;

  dir.Write("m/cut/3.mp3", "x");
  dir.Write("m/cut/4.mp3", "x");
  std::string m = dir.path() + "/m";
  const std::vector<std::string_view> arg = {m};
  FoundFiles limited = ListAudioFiles(arg, 2);
  EXPECT_EQ(Names(limited, dir.path()), "m/cut/1.mp3 m/cut/2.mp3");
  ASSERT_EQ(limited.problems.size(), 1u);  // said once, however many more there are
  EXPECT_EQ(limited.problems[0], dir.path() + "/m/cut/3.mp3: more than 2 files; the rest not listed");
}

}  // namespace
}  // namespace audio
