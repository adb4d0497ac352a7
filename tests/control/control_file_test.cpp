#include "control/control_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_file.h"

namespace control {
namespace {

using testing_support::TempDir;

std::vector<std::string> Words(std::string_view line) {
  std::vector<std::string> out;
  for (std::string_view w : SplitWords(line)) out.emplace_back(w);
  return out;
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

std::vector<std::string> Lines(std::string_view contents) {
  LineReader reader(contents);
  std::vector<std::string> out;
  text::Text line;
  while (reader.Next(line)) out.emplace_back(line.view());
  return out;
}

TEST(LineReader, LineRules) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Lines("a\r\nb\rc"), (V{"a", "b", "c"}));
  EXPECT_EQ(Lines("a\nb\nc"), (V{"a\nb\nc"}));
  EXPECT_EQ(Lines("a\r\n\x1A" "b\r\n"), (V{"a"}));
  EXPECT_EQ(Lines("a\x1A" "b\r\nc"), (V{"a"}));
  EXPECT_EQ(Lines("a\r"), (V{"a"}));
  EXPECT_EQ(Lines("\r\n\r\n"), (V{"", ""}));
  EXPECT_EQ(Lines(std::string(300, 'x') + "\r\nnext"), (V{std::string(255, 'x'), "next"}));
  EXPECT_EQ(Lines("a\r\r\nb"), (V{"a", "", "b"}));
}

TEST(ControlFile, EntriesSectionsAndComments) {
  ControlFile f = ControlFile::FromContents(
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
  EXPECT_EQ(f.GetValue("default", "first").view(), "1");
  EXPECT_EQ(f.GetValue("default", "port").view(), "80");
  EXPECT_EQ(f.GetValue("DEFAULT", "Port").view(), "80");
  EXPECT_EQ(f.GetValue("default", "semi").view(), ";x");
  EXPECT_EQ(f.GetValue("main", "port").view(), "8080");
  EXPECT_EQ(f.GetValue("main", "[").view(), "");
  EXPECT_TRUE(f.ExistKey("main", "["));
  EXPECT_EQ(f.GetValue("main", "[x").view(), "y");
  EXPECT_EQ(f.GetValue("two words", "k").view(), "in-two-words");
  EXPECT_EQ(f.GetValue("", "k").view(), "empty-section");
  EXPECT_EQ(f.GetValue("default", "back").view(), "again");
  EXPECT_FALSE(f.ExistKey("default", "a"));
}

TEST(ControlFile, Occurrences) {
  ControlFile f = ControlFile::FromContents("k one\r\nother x\r\nK two\r\n");
  EXPECT_EQ(f.GetValue("default", "k").view(), "one");
  EXPECT_EQ(f.GetMValue("default", "k", 2).view(), "two");
  EXPECT_EQ(f.GetMValue("default", "k", 3).view(), "");
  EXPECT_TRUE(f.ExistMKey("default", "k", 2));
  EXPECT_FALSE(f.ExistMKey("default", "k", 3));
  EXPECT_FALSE(f.ExistMKey("default", "k", 0));
  EXPECT_EQ(f.GetMValue("default", "k", 0).view(), "");
  EXPECT_EQ(f.GetMValue("default", "k", -1).view(), "");
}

TEST(ControlFile, DefinesExpandLaterValues) {
  ControlFile f = ControlFile::FromContents(
      "before NAME\r\n"
      "#define NAME Value\r\n"
      "after xnamex\r\n"
      "#DEFINE name Second\r\n"
      "later NAME\r\n"
      "quoted \"NAME and NAME\"\r\n"
      "call \"@assign Z done\"\r\n"
      "usez Z\r\n");
  EXPECT_EQ(f.GetValue("default", "before").view(), "NAME");
  EXPECT_EQ(f.GetValue("default", "after").view(), "xValuex");
  EXPECT_EQ(f.GetValue("default", "later").view(), "Second");
  EXPECT_EQ(f.GetValue("default", "quoted").view(), "Second and Second");
  EXPECT_EQ(f.GetValue("default", "call").view(), "");
  EXPECT_TRUE(f.ExistKey("default", "call"));
  EXPECT_EQ(f.GetValue("default", "usez").view(), "done");
}

TEST(ControlFile, ShortLinesChoices) {
  ControlFile f = ControlFile::FromContents(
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
  EXPECT_EQ(f.EntryCount(), 2u);
}

TEST(ControlFile, FilesIncludesAndCycles) {
  TempDir dir;
  std::string inc = dir.Write("inc.ctl", "#define HOST example\r\nin1 HOST\r\n[sub]\r\nin2 x\r\n");
  std::string self = dir.Write("self.ctl", "s 1\r\n#include " + dir.path() + "/self.ctl\r\n");
  std::string a = dir.Write("a.ctl", "a 1\r\n#include " + dir.path() + "/b.ctl\r\n");
  dir.Write("b.ctl", "b 1\r\n#include " + dir.path() + "/a.ctl\r\n");
  std::string top = dir.Write("top.ctl", "t1 1\r\n#include " + inc + "\r\nt2 HOST\r\n#include /no/such.ctl\r\n[default]\r\nt3 3\r\n");

  ControlFile f{text::Text::CutFrom(top)};
  EXPECT_TRUE(f.Existed());
  EXPECT_EQ(f.GetValue("default", "in1").view(), "example");
  EXPECT_EQ(f.GetValue("sub", "t2").view(), "example");  // the included section stays in force
  EXPECT_EQ(f.GetValue("sub", "in2").view(), "x");
  EXPECT_EQ(f.GetValue("default", "t3").view(), "3");

  ControlFile s{text::Text::CutFrom(self)};
  EXPECT_EQ(s.EntryCount(), 1u);
  ControlFile ab{text::Text::CutFrom(a)};
  EXPECT_EQ(ab.EntryCount(), 2u);

  ControlFile again{text::Text::CutFrom(dir.Write("next.ctl", "k v\r\n"))};
  EXPECT_EQ(again.GetValue("default", "k").view(), "v");  // every load starts in "default"
}

TEST(ControlFile, MissingAndUnreadable) {
  TempDir dir;
  ControlFile missing{text::Text::CutFrom(dir.path() + "/none.ctl")};
  EXPECT_FALSE(missing.Existed());
  EXPECT_EQ(missing.EntryCount(), 0u);
  ControlFile directory{text::Text::CutFrom(dir.path())};
  EXPECT_FALSE(directory.Existed());
  std::string fifo = dir.path() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ControlFile pipe{text::Text::CutFrom(fifo)};  // must not hang
  EXPECT_FALSE(pipe.Existed());
  ControlFile empty{text::Text::CutFrom(dir.Write("empty.ctl", ""))};
  EXPECT_TRUE(empty.Existed());
  EXPECT_EQ(empty.EntryCount(), 0u);
}

TEST(ControlFile, LookupIsIndexedAndKeepsFileOrder) {
  std::string contents;
  for (int i = 0; i < 20000; ++i) contents += "key" + std::to_string(i % 1000) + " v" + std::to_string(i) + "\r\n";
  ControlFile f = ControlFile::FromContents(contents);
  EXPECT_EQ(f.EntryCount(), 20000u);
  EXPECT_EQ(f.GetMValue("default", "key7", 1).view(), "v7");
  EXPECT_EQ(f.GetMValue("default", "key7", 20).view(), "v19007");
  EXPECT_FALSE(f.ExistMKey("default", "key7", 21));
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
  ControlFile f{text::Text::CutFrom(dir.Write("big.ctl", contents))};
  EXPECT_EQ(f.EntryCount(), 1'000'000u);
  EXPECT_EQ(f.GetMValue("default", "k42", 200).view(), "v995042");
}

}  // namespace
}  // namespace control
