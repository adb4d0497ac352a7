/*
 * Drives the exports as an interpreter would and checks return codes, result texts and the
 * variables left behind in the SAA fake. A call that cannot be made gives 40 and an empty text,
 * while a file or value that mpgWriteInfo refuses gives 0 and a text starting with a code and a
 * reason. Handles travel as text: the result of a create call is passed back as the first argument
 * of later calls. The fake's state is shared by the whole program, so tests that depend on it
 * reset it before setting variables, refusals or expectations.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "rexx/call.h"
#include "rexx/frame.h"
#include "rexx/load_funcs.h"
#include "support/saa_fake.h"
#include "support/temp_file.h"

namespace {

using rexx_test::Call;

// The whole table, row by row: name, position and count rule of each export.
TEST(Exports, TableIsTheFunctionTable) {
  struct Row {
    const char* name;
    std::uint32_t min, max;
  };
  // The upper bound of an open-ended rule; WrongCountsAreIncorrectCalls tests for the same value.
  constexpr std::uint32_t kAny = 0xFFFFFFFFu;
  const Row want[] = {
      {"sntLoadFuncs", 0, 0},      {"cpDetermineCodepage", 1, kAny}, {"cpX2Y", 3, 3},
      {"mpgCreateTag", 2, 2},      {"mpgFreeTag", 1, 1},             {"mpgReadTag", 1, 1},
      {"mpgGetArtist", 1, 1},      {"mpgGetTitle", 1, 1},            {"mpgGetAlbum", 1, 1},
      {"mpgGetComment", 1, 1},     {"mpgGetYear", 1, 1},             {"mpgGetGenre", 1, 1},
      {"mpgGetHeader", 2, 2},      {"mpgSetArtist", 2, 2},           {"mpgSetTitle", 2, 2},
      {"mpgSetAlbum", 2, 2},       {"mpgSetComment", 2, 2},          {"mpgSetYear", 2, 2},
      {"mpgSetGenre", 2, 2},       {"mpgWriteTag", 1, 1},            {"mpgGenreToString", 1, 1},
      {"mpgStringToGenre", 1, 1},  {"mpgIsThereATag", 1, 1},         {"macCreateEngine", 0, 0},
      {"macFreeEngine", 1, 1},     {"macAddAdditionalMacros", 1, 1}, {"macAddMacro", 3, 3},
      {"macProcess", 2, 2},        {"macEmptyLine", 1, 1},           {"ctlCreate", 1, 1},
      {"ctlGetValue", 2, 2},       {"ctlGetMValue", 3, 3},           {"ctlWasExist", 1, 1},
      {"ctlExistKey", 2, 2},       {"ctlFree", 1, 1},
      // Extensions.
      {"cpConvert", 3, 3},         {"mpgReadInfo", 2, 3},           {"mpgWriteInfo", 2, 3},
      {"mpgGetTrack", 1, 1},
      {"mpgSetTrack", 2, 2},       {"cpDetect", 1, kAny},           {"mpgReadPicture", 3, 3},
      {"cpDetectAll", 1, 1},       {"mpgListFiles", 2, kAny},
  };
  const auto& table = rexx::ExportTable();
  // This has to stop the test on a mismatch, since the loop indexes want by the table's size.
  ASSERT_EQ(std::size(want), table.size());
  // Rows are compared by position, so moving an export in the table fails here even when its name
  // and rule are unchanged.
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_STREQ(table[i].name, want[i].name);
    EXPECT_EQ(table[i].count.min, want[i].min);
    EXPECT_EQ(table[i].count.max, want[i].max);
  }
}

TEST(Exports, LoadFuncsRegistersAllTheOthers) {
  saa_fake::Reset();
  // The rule for sntLoadFuncs is exactly 0 arguments, so one argument is refused before anything
  // is registered.
  EXPECT_EQ(Call(sntLoadFuncs, {"x"}).rc, 40u);
  EXPECT_TRUE(saa_fake::state().registrations.empty());
  auto r = Call(sntLoadFuncs, {});
  EXPECT_EQ(r.rc, 0u);
  EXPECT_EQ(r.text, "");
  const auto& regs = saa_fake::state().registrations;
  // Row 0 is sntLoadFuncs itself, which is already callable and is not registered: 44 rows give 43
  // registrations.
  ASSERT_EQ(regs.size(), rexx::ExportTable().size() - 1);
  // Registrations follow table order from row 1, which is why entry i is compared with row i + 1.
  for (std::size_t i = 0; i < regs.size(); ++i) {
    EXPECT_EQ(regs[i].function, rexx::ExportTable()[i + 1].name);
    EXPECT_EQ(regs[i].entry, regs[i].function);
    // The module is the fallback name, because the test program is not a lib*.so; see
    // ModuleNameIsTheLoadedFileName.
    EXPECT_EQ(regs[i].module, "sonotag");
  }
  EXPECT_EQ(Call(sntLoadFuncs, {}).rc, 0u);  // again: asks again, still 0
  // The fake keeps both rounds, so 43 registrations become 86.
  EXPECT_EQ(saa_fake::state().registrations.size(), 2 * (rexx::ExportTable().size() - 1));
  saa_fake::Reset();
}

// Every export refuses a count outside its rule with 40 and an empty result.
TEST(Exports, WrongCountsAreIncorrectCalls) {
  saa_fake::Reset();
  for (const auto& e : rexx::ExportTable()) {
    SCOPED_TRACE(e.name);
    // An open-ended rule has no count above it, so 0 is used, which is below the minimum of each
    // such row. cpX2Y (3, 3) is tried with 4 and 2, mpgListFiles (2, any) with 0 and 1.
    std::vector<std::uint32_t> counts = {e.count.max == 0xFFFFFFFFu ? 0u : e.count.max + 1};
    // The counts are unsigned: without this test a minimum of 0 would wrap round to the largest
    // value.
    if (e.count.min > 0) counts.push_back(e.count.min - 1);
    for (std::uint32_t n : counts) {
      // One element more than n keeps argv.data() pointing at a real element when n is 0, so the
      // count alone is wrong.
      std::vector<RXSTRING> argv(n + 1);
      for (auto& a : argv) a = {1, const_cast<char*>("1")};
      // The buffer starts with text and a length of 256, so an empty result shows that the frame
      // cleared the length itself.
      char buffer[256] = "junk";
      RXSTRING result{sizeof buffer, buffer};
      EXPECT_EQ(rexx::RunFrame(e, n, argv.data(), &result), 40u) << n;
      EXPECT_EQ(result.strlength, 0u);
    }
  }
  // The loop also called sntLoadFuncs with one argument; a refused call must not have run its
  // body.
  EXPECT_TRUE(saa_fake::state().registrations.empty());
}

// The ooRexx packages declare exactly the exports, each the fast way: the
// library's own routines, or its SAA entry points for a library built
// without ooRexx's headers. A new export fails this until the files are
// made again:
//   SNT_WRITE_PACKAGE=1 build/tests/rexx_test --gtest_filter=Exports.OoRexxPackage*
TEST(Exports, OoRexxPackageIsTheExportTable) {
  const std::pair<rexx::PackageForm, const char*> forms[] = {{rexx::PackageForm::kNative, "sonotag.cls"},
                                                             {rexx::PackageForm::kSaa, "sonotag-saa.cls"}};
  for (const auto& [form, name] : forms) {
    SCOPED_TRACE(name);
    const std::string made = rexx::OoRexxPackage("sonotag", form);
    const std::string path = std::string(SONOTAG_SOURCE_DIR) + "/src/rexx/" + name;
    // The write comes before the read, so a run with the variable set compares the new file with
    // itself and passes.
    if (std::getenv("SNT_WRITE_PACKAGE") != nullptr) std::ofstream(path, std::ios::binary) << made;
    // Binary mode on both sides keeps line ends as they are, since the comparison is byte for
    // byte.
    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(file, made);
    // Every export once, and nothing else declared.
    const auto& table = rexx::ExportTable();
    std::size_t routines = 0;
    // Searching again from at + 1 moves past the match just found; from at it would find the same
    // one for ever.
    for (std::size_t at = made.find("::routine "); at != std::string::npos; at = made.find("::routine ", at + 1)) ++routines;
    EXPECT_EQ(routines, table.size());
    const std::string how = form == rexx::PackageForm::kNative ? "LIBRARY" : "REGISTERED";
    // The package library's routines, or the library's SAA entry points.
    const std::string module = form == rexx::PackageForm::kNative ? "sonotag_oorexx" : "sonotag";
    // Together with the count above, finding each distinct name once proves that none is missing,
    // doubled or extra. The closing quote and line end in the searched text keep a longer entry
    // name from matching.
    for (const auto& e : table)
      EXPECT_NE(made.find(std::string("::routine ") + e.name + " public external \"" + how + " " + module + " " + e.name + "\"\n"),
                std::string::npos)
          << e.name;
  }
}

// The name is what stands between "lib" and ".so" in the last path component, with its case kept
// and a version after ".so" dropped. If either part is absent or nothing stands between them, the
// answer is "sonotag".
TEST(Exports, ModuleNameIsTheLoadedFileName) {
  const std::pair<const char*, const char*> cases[] = {
      {"/usr/lib/x86_64-linux-gnu/libsonotag.so", "sonotag"},
      {"/tmp/copy/libsnt2.so", "snt2"},
      {"libSonoTag.so.1", "SonoTag"},
      {"/opt/lib.so", "sonotag"},
      {"/opt/sonotag.so", "sonotag"},
      {"/opt/libsonotag", "sonotag"},
      {"", "sonotag"},
  };
  for (const auto& [path, module] : cases) EXPECT_EQ(rexx::ModuleNameFromPath(path), module) << path;
  // The unit-test program is not a lib*.so: the fallback.
  EXPECT_EQ(rexx::LoadedModuleName(), "sonotag");
}

TEST(Exports, BadHandlesAreIncorrectCalls) {
  std::string engine = Call(macCreateEngine, {}).text;
  // A control file that does not exist still yields a handle, as the successful ctlFree at the end
  // shows.
  std::string control = Call(ctlCreate, {"/no/such.ctl"}).text;
  // The last entry is a live handle of another kind: it must be refused just like a number that
  // was never issued or a text that is no number.
  for (const std::string& bad : {std::string("0"), std::string(""), std::string("abc"), std::string("-1"),
                                 std::string("999999"), control}) {
    SCOPED_TRACE(bad);
    auto r = Call(mpgGetTitle, {bad});
    EXPECT_EQ(r.rc, 40u);
    EXPECT_EQ(r.text, "");
    EXPECT_EQ(Call(macProcess, {bad, "x"}).rc, 40u);
  }
  EXPECT_EQ(Call(ctlGetValue, {engine, "k"}).rc, 40u);
  EXPECT_EQ(Call(macFreeEngine, {engine}).rc, 0u);
  // Freeing ends the handle at once, so a second free and any later use are both incorrect calls.
  EXPECT_EQ(Call(macFreeEngine, {engine}).rc, 40u);
  EXPECT_EQ(Call(macProcess, {engine, "x"}).rc, 40u);
  EXPECT_EQ(Call(ctlFree, {control}).rc, 0u);
}

TEST(Exports, GetHeaderSetsSevenVariables) {
  saa_fake::Reset();
  // Four header bytes and 996 of filler make the 1000 that HDR.SIZE reports below.
  testing_support::TempFile f(std::string("\xFF\xFB\x90\x64", 4) + std::string(996, 'a'));
  std::string tag = Call(mpgCreateTag, {f.path(), "1"}).text;
  EXPECT_EQ(Call(mpgGetHeader, {tag, "hdr"}).rc, 0u);
  // mpgCreateTag alone does not fill in the header; until mpgReadTag runs, the variables are set
  // from default values.
  EXPECT_EQ(saa_fake::state().variables["HDR.BITRATE"], "0");  // before any read
  EXPECT_EQ(saa_fake::state().variables["HDR.CHANNELMODE"], "stereo");
  Call(mpgReadTag, {tag});
  // The stem may be given in any case and with or without its dot: "hdr" and "Hdr." both lead to
  // HDR.BITRATE.
  EXPECT_EQ(Call(mpgGetHeader, {tag, "Hdr."}).rc, 0u);
  auto& v = saa_fake::state().variables;
  EXPECT_EQ(v["HDR.BITRATE"], "128");
  EXPECT_EQ(v["HDR.SAMPLERATE"], "44100");
  EXPECT_EQ(v["HDR.MPEGVERSION"], "16");
  EXPECT_EQ(v["HDR.LAYER"], "3");
  EXPECT_EQ(v["HDR.CHANNELMODE"], "joint stereo");
  EXPECT_EQ(v["HDR.SIZE"], "1000");
  EXPECT_EQ(v["HDR.RIFFHEADERSIZE"], "0");
  // An empty stem gives plain variable names, without a leading dot.
  EXPECT_EQ(Call(mpgGetHeader, {tag, ""}).rc, 0u);
  EXPECT_EQ(v["BITRATE"], "128");
  // A stem of 255 bytes leaves no room for a suffix, so all seven values go to one name and the 0
  // of RIFFHEADERSIZE is what remains.
  std::string long_stem(255, 'S');
  EXPECT_EQ(Call(mpgGetHeader, {tag, long_stem}).rc, 0u);
  EXPECT_EQ(v[long_stem], "0");  // every suffix lost: the last value stays

  // Variables are set one after another and the first refusal ends the call. BITRATE, set before
  // it, stays; MPEGVERSION, which comes after it, is never set.
  saa_fake::state().refused_names.insert("BAD.SAMPLERATE");
  // Clearing makes the two counts below speak for this call alone.
  v.clear();
  auto refused = Call(mpgGetHeader, {tag, "bad"});
  EXPECT_EQ(refused.rc, 40u);
  EXPECT_EQ(v.count("BAD.BITRATE"), 1u);
  EXPECT_EQ(v.count("BAD.MPEGVERSION"), 0u);
  Call(mpgFreeTag, {tag});
  saa_fake::Reset();
}

TEST(Exports, CodepageNumbers) {
  EXPECT_EQ(Call(cpX2Y, {"abc", "1", "2"}).text, "abc");
  // cpX2Y accepts 257 as a number, while cpConvert refuses it in ConvertTakesNamesAndLongTexts.
  EXPECT_EQ(Call(cpX2Y, {"abc", "257", "2"}).rc, 0u);
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"0", "1"}, {"4", "1"}, {"", "1"}, {"1", "0"}, {"1", "4"}, {"x", "2"}}) {
    auto r = Call(cpX2Y, {"abc", from, to});
    EXPECT_EQ(r.rc, 40u) << from << " " << to;
    EXPECT_EQ(r.text, "");
  }
  EXPECT_EQ(Call(cpDetermineCodepage, {}).rc, 40u);
  EXPECT_EQ(Call(cpDetermineCodepage, {"\xF0\xF1", "ignored", "too"}).text, "1");
}

}  // namespace

namespace {

TEST(Exports, ConvertTakesNamesAndLongTexts) {
  saa_fake::Reset();
  // Each of these letters takes two bytes in UTF-8, so 100,000 bytes in become 200,000 out, far
  // beyond the 256 bytes of the caller's buffer.
  std::string koi(100000, '\xF0');  // KOI8-R "П", 100,000 times
  auto r = Call(cpConvert, {koi, "KOI8R", "utf-8"});
  EXPECT_EQ(r.rc, 0u);
  ASSERT_EQ(r.text.size(), 200000u);
  EXPECT_EQ(r.text.substr(0, 4), "\xD0\x9F\xD0\x9F");
  EXPECT_EQ(Call(cpConvert, {"\xD0\x81", "utf8", "1251"}).text, "\xA8");
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"0", "1"}, {"6", "1"}, {"", "4"}, {"1", "latin"}, {"257", "1"}}) {
    auto bad = Call(cpConvert, {"abc", from, to});
    EXPECT_EQ(bad.rc, 40u) << from << " " << to;
    EXPECT_EQ(bad.text, "");
  }
  saa_fake::Reset();
}

}  // namespace

// mpgWriteInfo's variables: one the interpreter refuses is an incorrect
// call; one longer than a value may be is refused with its name, the file
// untouched.
TEST(Exports, WriteInfoVariables) {
  testing_support::TempDir dir;
  // A frame at 128 kbit/s and 44100 Hz has 144 * 128000 / 44100 = 417 whole bytes: 4 of header and
  // 413 of filler.
  std::string audio = std::string("\xFF\xFB\x90\x64", 4) + std::string(413, '\x55');
  std::string path = dir.Write("a.mp3", audio + audio + audio);
  saa_fake::Reset();
  saa_fake::state().refused_names.insert("W.ARTIST");
  EXPECT_EQ(Call(mpgWriteInfo, {path, "w"}).rc, 40u);
  saa_fake::Reset();
  saa_fake::state().variables["W.ALBUM"] = std::string(5000, 'a');
  auto r = Call(mpgWriteInfo, {path, "w"});
  // A value that is too long is an answer, not an incorrect call: the code is 0 and the text
  // carries the reason.
  EXPECT_EQ(r.rc, 0u);
  EXPECT_EQ(r.text, "6 ALBUM longer than 4096 bytes");
  saa_fake::state().variables["W.ALBUM"] = std::string(4097, 'a');  // fits the room, one byte too long
  EXPECT_EQ(Call(mpgWriteInfo, {path, "w"}).text, "6 ALBUM longer than 4096 bytes");
  saa_fake::Reset();
  saa_fake::state().variables["W.ALBUM"] = "Album";
  EXPECT_EQ(Call(mpgWriteInfo, {path, "w"}).text, "0");
  // The second write finds the album already in the file and says so, where the first answered a
  // bare 0.
  EXPECT_EQ(Call(mpgWriteInfo, {path, "w"}).text, "0 unchanged");
  // The file was given only an album, yet refusing TITLE fails the read: a field is set even when
  // the file has no value for it.
  saa_fake::state().refused_names.insert("R.TITLE");
  EXPECT_EQ(Call(mpgReadInfo, {path, "r"}).rc, 40u);
}

// List entries and picture numbers as a program may get them wrong: each a
// code and a reason, the file untouched.
TEST(Exports, ListEntriesAndPictureNumbersThatCannotBe) {
  testing_support::TempDir dir;
  std::string audio = std::string("\xFF\xFB\x90\x64", 4) + std::string(413, '\x55');
  std::string path = dir.Write("a.mp3", audio + audio + audio);
  // Each row gives the variables present before the call and the exact answer. The counts lie just
  // outside 0 to 10000 or are no number, the long text is 65536 + 1 bytes, and the bad UTF-8 is a
  // lead byte with nothing after it or a byte that UTF-8 never uses.
  const struct {
    std::vector<std::pair<std::string, std::string>> variables;
    std::string answer;
  } rows[] = {
      {{{"W.PICTURE.0", "many"}}, "14 PICTURE.0 is not a count from 0 to 10000"},
      {{{"W.FRAME.0", "10001"}}, "14 FRAME.0 is not a count from 0 to 10000"},
      {{{"W.ARTIST.0", "-1"}}, "14 ARTIST.0 is not a count from 0 to 10000"},
      {{{"W.FRAME.0", "1"}, {"W.FRAME.1.ID", "USLT"}, {"W.FRAME.1.TEXT", std::string(65537, 'w')}},
       "6 FRAME.1.TEXT longer than 65536 bytes"},
      {{{"W.FRAME.0", "1"}, {"W.FRAME.1.ID", "TXXX"}, {"W.FRAME.1.DESC", "\xC3"}}, "6 not valid UTF-8"},
      {{{"W.PICTURE.0", "1"}, {"W.PICTURE.1.DESC", "\xFF"}}, "6 not valid UTF-8"},
  };
  for (const auto& row : rows) {
    // Without this, a bad variable from one row would still be there for the next and could decide
    // its answer.
    saa_fake::Reset();
    for (const auto& [name, value] : row.variables) saa_fake::state().variables[name] = value;
    auto r = Call(mpgWriteInfo, {path, "w"});
    EXPECT_EQ(r.rc, 0u);
    EXPECT_EQ(r.text, row.answer);
  }
  // One comparison after the loop covers every row, since none of them may write.
  EXPECT_EQ(testing_support::ReadFile(path), audio + audio + audio);
  // mpgReadPicture: a number that is none, a file that is a folder, no
  // name to write to.
  for (const char* n : {"", "x", "1234567890", "0"})
    EXPECT_EQ(Call(mpgReadPicture, {path, n, dir.path() + "/p"}).text, std::string("14 no picture ") + n);
  EXPECT_EQ(Call(mpgReadPicture, {dir.path(), "1", dir.path() + "/p"}).text, "3 not a regular file");
}
