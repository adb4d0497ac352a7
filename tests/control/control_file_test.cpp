#include "control/control_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "control/line_reader.h"
#include "control/loader.h"
#include "control/words.h"
#include "support/faulty_files.h"
#include "support/temp_file.h"

namespace control {
namespace {

using testing_support::TempDir;

std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> out;
  ForEachWord(line, [&](std::string_view w) {
    out.emplace_back(w);
    return true;
  });
  return out;
}

// A control file with these contents, loaded from a scratch folder.
ControlFile Load(std::string_view contents) {
  TempDir dir;
  return ControlFile(dir.Write("file.ctl", contents));
}

// How many entries a file has under a section and key.
int Count(const ControlFile& f, std::string_view section, std::string_view key) {
  int n = 0;
  while (f.ExistMKey(section, key, n + 1)) ++n;
  return n;
}

// One lookup and what it must give.
struct Lookup {
  std::string_view section, key;
  int occurrence;
  std::string_view value;
  bool exists;
};

void ExpectLookups(const ControlFile& f, std::initializer_list<Lookup> rows) {
  for (const Lookup& r : rows) {
    SCOPED_TRACE(std::string(r.section) + "/" + std::string(r.key) + "/" + std::to_string(r.occurrence));
    EXPECT_EQ(f.GetMValue(r.section, r.key, r.occurrence).view(), r.value);
    EXPECT_EQ(f.ExistMKey(r.section, r.key, r.occurrence), r.exists);
  }
}

TEST(SplitWords, Table) {
  const struct {
    std::string_view line;
    std::vector<std::string> want;
  } rows[] = {
      {"key value", {"key", "value"}},
      {"key \t  value  ", {"key", "value"}},
      {"\tkey", {"", "key"}},
      {"key \"a b\" c", {"key", "a b", "c"}},
      {"a\"b c", {"a\"b", "c"}},
      {"\"x\"y", {"x", "y"}},
      {"\"\" z", {"", "z"}},
      {"\"\"\"\"", {"", ""}},
      {"k \"open quote\tand more", {"k", "open quote\tand more"}},
      {"", {}},
      {"a;b ;c", {"a;b", ";c"}},
  };
  for (const auto& r : rows) EXPECT_EQ(Words(r.line), r.want) << "[" << r.line << "]";
}

// The lines of `contents`, fed to the reader in blocks of `block` bytes, with
// the line rule the whole contents decide.
std::vector<std::string> Lines(std::string_view contents, std::size_t block = 1 << 20) {
  bool ended = false;
  LineReader reader(!LineReader::HasCr(contents, ended));
  std::vector<std::string> out;
  auto sink = [&](const text::Text& line) { out.emplace_back(line.view()); };
  for (std::size_t at = 0; at < contents.size(); at += block)
    if (!reader.Feed(contents.substr(at, block), sink)) break;
  reader.Finish(sink);
  return out;
}

TEST(LineReader, LineRules) {
  using V = std::vector<std::string>;
  const struct {
    std::string_view contents;
    V want;
  } rows[] = {
      {"a\r\nb\rc", {"a", "b", "c"}},
      {"a\r\n\x1A" "b\r\n", {"a"}},
      {"a\x1A" "b\r\nc", {"a"}},
      {"a\r", {"a"}},
      {"\r\n\r\n", {"", ""}},
      {"a\r\r\nb", {"a", "", "b"}},
      // No CR anywhere: LF ends lines, as Linux editors write them.
      {"port 8080\nname test\n", {"port 8080", "name test"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\nb\x1A\r", {"a", "b"}},  // a CR after the end byte is not read
      // Any CR: a lone LF is an ordinary byte, as it always was.
      {"a\nb\r\nc", {"a\nb", "c"}},
      {"a\nb\nc\r", {"a\nb\nc"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::PrintToString(std::string(r.contents)));
    EXPECT_EQ(Lines(r.contents), r.want);
    EXPECT_EQ(Lines(r.contents, 1), r.want);  // a line end split between blocks
  }
  EXPECT_EQ(Lines(std::string(300, 'x') + "\r\nnext"), (V{std::string(255, 'x'), "next"}));
  EXPECT_EQ(Lines(std::string(300, 'x') + "\nnext", 7), (V{std::string(255, 'x'), "next"}));
}

TEST(ControlFile, LinuxLineEndsAndBlocks) {
  ExpectLookups(Load("port 8080\nname test\n"), {{"default", "port", 1, "8080", true},
                                                  {"default", "name", 1, "test", true}});
  // Unchanged where a CR occurs: the lone LF stays inside the value.
  ExpectLookups(Load("port 8080\nname test\r\n"), {{"default", "port", 1, "8080\nname", true},
                                                     {"default", "name", 1, "", false}});
  // Larger than one read block, CR only in the last block: the whole file decides.
  std::string big;
  for (int i = 0; i < 10000; ++i) big += "k" + std::to_string(i) + " v\n";
  ExpectLookups(Load(big), {{"default", "k9999", 1, "v", true}});
  // A CR only after the end-of-file byte, in the first block or a later one:
  // the LF rule holds.
  ExpectLookups(Load("k v\nj w\n\x1Ax y\r\n"), {{"default", "j", 1, "w", true}, {"default", "x", 1, "", false}});
  ExpectLookups(Load(big + "\x1A" + "x y\r\n"), {{"default", "k9999", 1, "v", true}, {"default", "x", 1, "", false}});
  // ... one line up to that CR, of which the first 255 bytes are read.
  ExpectLookups(Load(big + "last x\r\n"), {{"default", "k0", 1, "v\nk1", true},
                                             {"default", "k2", 1, "", false},
                                             {"default", "last", 1, "", false}});
}

TEST(ControlFile, EntriesSectionsAndComments) {
  ControlFile f = Load(
      "  first 1  \r\n"
      "; a comment\r\n"
      "   ; another\r\n"
      "\r\n"
      "PORT 80 ignored\r\n"
      "semi ;x\r\n"
      "[Main]\r\n"
      "port 8080\r\n"
      "[\r\n"
      "[x y\r\n"
      "\"[Two Words]\" ignored\r\n"
      "k in-two-words\r\n"
      "[]\r\n"
      "k empty-section\r\n"
      "[DEFAULT]\r\n"
      "back again\r\n");
  ExpectLookups(f, {
                       {"default", "first", 1, "1", true},
                       {"default", "port", 1, "80", true},
                       {"DEFAULT", "Port", 1, "80", true},
                       {"default", "semi", 1, ";x", true},
                       {"main", "port", 1, "8080", true},
                       {"main", "[", 1, "", true},
                       {"main", "[x", 1, "y", true},
                       {"two words", "k", 1, "in-two-words", true},
                       {"", "k", 1, "empty-section", true},
                       {"default", "back", 1, "again", true},
                       {"default", "a", 1, "", false},
                   });
}

TEST(ControlFile, Occurrences) {
  ControlFile f = Load("k one\r\nother x\r\nK two\r\n");
  ExpectLookups(f, {
                       {"default", "k", 1, "one", true},
                       {"default", "k", 2, "two", true},
                       {"default", "k", 3, "", false},
                       {"default", "k", 0, "", false},
                       {"default", "k", -1, "", false},
                   });
}

TEST(ControlFile, DefinesExpandLaterValues) {
  ControlFile f = Load(
      "before NAME\r\n"
      "#define NAME Value\r\n"
      "after xnamex\r\n"
      "#DEFINE name Second\r\n"
      "later NAME\r\n"
      "quoted \"NAME and NAME\"\r\n"
      "call \"@assign Z done\"\r\n"
      "usez Z\r\n");
  ExpectLookups(f, {
                       {"default", "before", 1, "NAME", true},
                       {"default", "after", 1, "xValuex", true},
                       {"default", "later", 1, "Second", true},
                       {"default", "quoted", 1, "Second and Second", true},
                       {"default", "call", 1, "", true},
                       {"default", "usez", 1, "done", true},
                   });
}

TEST(ControlFile, ShortLinesChoices) {
  ControlFile f = Load(
      "lonely\r\n"
      "#define\r\n"
      "#define EMPTY\r\n"
      "#include\r\n"
      "\tindented value\r\n"
      "\"\" quoted-empty\r\n"
      "gone xEMPTYx\r\n");
  EXPECT_TRUE(f.ExistKey("default", "lonely"));
  EXPECT_EQ(f.GetValue("default", "lonely").view(), "");
  EXPECT_EQ(f.GetValue("default", "gone").view(), "xx");
  EXPECT_FALSE(f.ExistKey("default", ""));
  EXPECT_FALSE(f.ExistKey("default", "indented"));
  EXPECT_FALSE(f.ExistKey("default", "#define"));
  EXPECT_FALSE(f.ExistKey("default", "#include"));
  EXPECT_FALSE(f.ExistKey("default", "quoted-empty"));
}

TEST(ControlFile, FilesIncludesAndCycles) {
  TempDir dir;
  std::string inc = dir.Write("inc.ctl", "#define HOST example\r\nin1 HOST\r\n[sub]\r\nin2 x\r\n");
  std::string self = dir.Write("self.ctl", "s 1\r\n#include " + dir.path() + "/self.ctl\r\n");
  std::string a = dir.Write("a.ctl", "a 1\r\n#include " + dir.path() + "/b.ctl\r\n");
  dir.Write("b.ctl", "b 1\r\n#include " + dir.path() + "/a.ctl\r\n");
  std::string top = dir.Write("top.ctl", "t1 1\r\n#include " + inc + "\r\nt2 HOST\r\n#include /no/such.ctl\r\n[default]\r\nt3 3\r\n");

  ControlFile f{top};
  EXPECT_TRUE(f.Existed());
  ExpectLookups(f, {
                       {"default", "in1", 1, "example", true},
                       {"sub", "t2", 1, "example", true},  // the included section stays in force
                       {"sub", "in2", 1, "x", true},
                       {"default", "t3", 1, "3", true},
                   });

  ControlFile s{self};
  EXPECT_EQ(Count(s, "default", "s"), 1);
  // A chain of distinct files stops at the depth bound.
  for (int i = 0; i < 40; ++i)
    dir.Write("chain" + std::to_string(i) + ".ctl",
              "c" + std::to_string(i) + " x\n#include " + dir.path() + "/chain" + std::to_string(i + 1) + ".ctl\n");
  ControlFile chain{dir.path() + "/chain0.ctl"};
  EXPECT_TRUE(chain.ExistKey("default", "c" + std::to_string(kMaxIncludeDepth - 1)));
  EXPECT_FALSE(chain.ExistKey("default", "c" + std::to_string(kMaxIncludeDepth)));
  ControlFile ab{a};
  EXPECT_EQ(Count(ab, "default", "a") + Count(ab, "default", "b"), 2);

  // A load that ends in another section does not carry it into the next load.
  ControlFile ends_in_sub{dir.Write("sub.ctl", "[sub]\r\nx 1\r\n")};
  ASSERT_TRUE(ends_in_sub.ExistKey("sub", "x"));
  ControlFile again{dir.Write("next.ctl", "k v\r\n")};
  EXPECT_EQ(again.GetValue("default", "k").view(), "v");
  EXPECT_FALSE(again.ExistKey("sub", "k"));
}

TEST(ControlFile, RelativeIncludesBesideTheIncludingFile) {
  TempDir dir;
  TempDir cwd;
  dir.Write("sub/common.ctl", "from beside\n");
  std::string top = dir.Write("sub/top.ctl", "#include \"\"\n#include common.ctl\n#include nested/deeper.ctl\n");
  dir.Write("sub/nested/deeper.ctl", "#include leaf.ctl\n");
  dir.Write("sub/nested/leaf.ctl", "leaf yes\n");
  char old[4096];
  ASSERT_NE(::getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(::chdir(cwd.path().c_str()), 0);
  {
    ControlFile f{top};
    ExpectLookups(f, {{"default", "from", 1, "beside", true}, {"default", "leaf", 1, "yes", true}});
    // The current directory keeps priority, as it always had.
    cwd.Write("common.ctl", "from cwd\n");
    ControlFile g{top};
    ExpectLookups(g, {{"default", "from", 1, "cwd", true}, {"default", "from", 2, "", false}});
  }
  ASSERT_EQ(::chdir(old), 0);
}

TEST(ControlFile, MissingAndUnreadable) {
  TempDir dir;
  ControlFile missing{dir.path() + "/none.ctl"};
  EXPECT_FALSE(missing.Existed());
  std::string real = dir.Write("real.ctl", "k v\n");
  ControlFile cut{real + std::string("\0.bak", 5)};  // not the file before the zero byte
  EXPECT_FALSE(cut.Existed());
  ControlFile directory{dir.path()};
  EXPECT_FALSE(directory.Existed());
  std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ControlFile pipe{fifo};  // must not hang
  EXPECT_FALSE(pipe.Existed());
  ControlFile empty{dir.Write("empty.ctl", "")};
  EXPECT_TRUE(empty.Existed());
  EXPECT_FALSE(empty.ExistKey("default", ""));
}

// An include that names no file is skipped; one that is there but cannot be
// read whole (a device error here) fails the whole load: part of a file's
// settings must not pass for all of them.
TEST(ControlFile, IncludesThatCannotBeRead) {
  using testing_support::FileCall;
  TempDir dir;
  dir.Write("inc.ctl", "inner 1\n");
  dir.Write("sub/keep", "");
  struct Row {
    const char* include;
    FileCall fails;  // the first call of this kind after the top file opened
    bool loaded;
  } rows[] = {
      {"sub", FileCall::kCount, true},      // a folder
      {"none.ctl", FileCall::kCount, true},  // missing
      {"inc.ctl", FileCall::kPread, false},
      {"inc.ctl", FileCall::kOpen, false},
      {"inc.ctl", FileCall::kStat, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.include) + " " +
                 (row.fails == FileCall::kCount ? "" : testing_support::CallName(row.fails)));
    std::string top = dir.Write("top.ctl", "before 1\n#include " + dir.path() + "/" + row.include + "\nafter 2\n");
    testing_support::FaultyFiles files;
    // The top file is looked up and opened first; the include's calls of
    // each kind are the second ones, its reads come after the second open.
    bool include_open = false, armed = false;
    files.before = [&](FileCall call, int n) {
      if (call == FileCall::kOpen && n == 2) include_open = true;
      bool hit = row.fails == FileCall::kPread ? call == FileCall::kPread && include_open : call == row.fails && n == 2;
      if (hit && !armed) {
        armed = true;
        files.Arm({1, EIO, true});
      }
    };
    ControlFile f{top};
    files.Disarm();
    EXPECT_EQ(f.Existed(), row.loaded);
    EXPECT_EQ(f.ExistKey("default", "before"), row.loaded);
    EXPECT_EQ(f.ExistKey("default", "after"), row.loaded);
  }
}

// Removed between its lookup and its opening: as missing as if it had
// never been there, not a failed read.
TEST(ControlFile, RemovedWhileBeingOpened) {
  TempDir dir;
  std::string inc = dir.Write("inc.ctl", "inner 1\n");
  std::string top = dir.Write("top.ctl", "#include " + inc + "\nafter 2\n");
  testing_support::FaultyFiles files;
  files.before = [&](testing_support::FileCall call, int n) {
    if (call == testing_support::FileCall::kOpen && n == 2) ::unlink(inc.c_str());
  };
  ControlFile f{top};
  EXPECT_TRUE(f.Existed());
  EXPECT_FALSE(f.ExistKey("default", "inner"));
  EXPECT_TRUE(f.ExistKey("default", "after"));
}

TEST(ControlFile, LookupIsIndexedAndKeepsFileOrder) {
  std::string contents;
  for (int i = 0; i < 20000; ++i) contents += "key" + std::to_string(i % 1000) + " v" + std::to_string(i) + "\r\n";
  ControlFile f = Load(contents);
  ExpectLookups(f, {{"default", "key7", 1, "v7", true},
                    {"default", "key7", 20, "v19007", true},
                    {"default", "key7", 21, "", false},
                    {"default", "key999", 20, "v19999", true}});
}

}  // namespace
}  // namespace control

namespace control {
namespace {

TEST(ControlFile, AMillionLines) {
  testing_support::TempDir dir;
  std::string contents;
  contents.reserve(20'000'000);
  for (int i = 0; i < 1'000'000; ++i) contents += "k" + std::to_string(i % 5000) + " v" + std::to_string(i) + "\r\n";
  ControlFile f{dir.Write("big.ctl", contents)};
  EXPECT_EQ(Count(f, "default", "k4999"), 200);
  EXPECT_EQ(f.GetMValue("default", "k42", 200).view(), "v995042");
}

}  // namespace
}  // namespace control
