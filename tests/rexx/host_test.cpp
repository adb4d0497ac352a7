// Calls through an interpreter's native interface (arguments as views, the
// variables through the interpreter's own calls) answer exactly as the SAA
// entry points do: same codes, same results, same variables.
#include "rexx/host.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "rexx/call.h"
#include "support/saa_fake.h"
#include "support/temp_file.h"

namespace {

// Variables kept as the SAA fake keeps them, behind the native calls.
class MapHost final : public rexx::VariableHost {
 public:
  // A refusal changes nothing and returns false, which the export turns into code 40, as with the
  // fake's refused_names.
  bool Set(std::string_view name, std::string_view value) override {
    if (refused.count(std::string(name))) return false;
    variables[std::string(name)] = std::string(value);
    return true;
  }
  // There are three outcomes: false for a refused name, true with no value for an unset variable,
  // and true with a value, which may be empty. The reset is needed so that an unset variable does
  // not leave the caller's earlier value standing.
  bool Fetch(std::string_view name, std::optional<std::string>& value) override {
    if (refused.count(std::string(name))) return false;
    auto it = variables.find(std::string(name));
    value.reset();
    if (it != variables.end()) value = it->second;
    return true;
  }
  std::map<std::string, std::string> variables;
  std::set<std::string> refused;
};

std::size_t IndexOf(std::string_view name) {
  for (std::size_t i = 0; i < rexx::ExportCount(); ++i)
    if (name == rexx::ExportName(i)) return i;
  // The failure is recorded and the caller goes on with export 0, so the checks that follow may
  // fail as well.
  ADD_FAILURE() << name;
  return 0;
}

// saa and name must denote the same export, since one is called directly and the other is looked
// up by IndexOf. The text "<omitted>" in args stands for an argument left out, in both ways of
// calling.
struct Case {
  const char* what;
  rexx_test::Export saa;
  const char* name;
  std::vector<std::string> args;
  std::map<std::string, std::string> variables;  // before the call
  std::set<std::string> refused;
};

// A call that leaves an argument out: the SAA way has no text for it.
rexx_test::Result CallOmitting(rexx_test::Export fn, const std::vector<std::string>& args) {
  std::vector<RXSTRING> argv(args.size());
  for (std::size_t i = 0; i < args.size(); ++i) {
    // The pointers refer straight to the strings in args, which outlive the call; only the omitted
    // argument gets a null pointer.
    argv[i].strptr = args[i] == "<omitted>" ? nullptr : const_cast<char*>(args[i].data());
    argv[i].strlength = args[i] == "<omitted>" ? 0 : args[i].size();
  }
  std::vector<char> buffer(257);
  RXSTRING result{256, buffer.data()};
  APIRET rc = fn("name", static_cast<ULONG>(args.size()), argv.data(), "SESSION", &result);
  // For a failed call the text is given as empty without looking at the result, and the native
  // call is then held to the same.
  return {rc, rc == 0 ? std::string(result.strptr, result.strlength) : ""};
}

TEST(NativeCalls, AnswerAsTheSaaEntryPoints) {
  testing_support::TempDir dir;
  std::string frame = std::string("\xFF\xFB\x90\x64", 4) + std::string(413, 'U');
  // The second literal is split after \x03 because B is a hexadecimal digit and would otherwise be
  // read as part of the escape. The explicit lengths are needed because the texts contain zero
  // bytes.
  std::string body = std::string("TIT2\0\0\0\x06\0\0\x03Song\0", 17) + std::string("TPE1\0\0\0\x05\0\0\x03" "Band", 15);
  // The body has 17 + 15 = 32 bytes. The tag's size field holds seven bits a byte, so one byte is
  // enough only while the body stays below 128.
  std::string tag = std::string("ID3\x04\0\0\0\0\0", 9) + static_cast<char>(body.size()) + body;
  std::string song;
  for (int i = 0; i < 10; ++i) song += frame;
  // There are separate files for reading and for the writing cases, so that what one case writes
  // is not what another reads.
  const std::string path = dir.Write("song.mp3", tag + song);
  const std::string copy = dir.Write("copy.mp3", tag + song);
  const std::string other = dir.Write("other.mp3", tag + song);

  // After the arguments, each row lists the variables that exist before the call and then the
  // names that are refused.
  const Case cases[] = {
      {"values under a stem", mpgReadInfo, "mpgReadInfo", {path, "s"}, {}, {}},
      {"lists and frames", mpgReadInfo, "mpgReadInfo", {path, "s.", "lists frames"}, {{"S.TITLE", "old"}}, {}},
      {"plain variables", mpgReadInfo, "mpgReadInfo", {path, ""}, {}, {}},
      {"a refused name", mpgReadInfo, "mpgReadInfo", {path, "bad"}, {}, {"BAD.TITLE"}},
      {"a failure sets nothing", mpgReadInfo, "mpgReadInfo", {path + "x", "s"}, {}, {}},
      {"too many arguments", mpgReadInfo, "mpgReadInfo", {path, "s", "", "4"}, {}, {}},
      {"an omitted option", mpgReadInfo, "mpgReadInfo", {path, "s", "<omitted>"}, {}, {}},
      {"values fetched, unset ones left", mpgWriteInfo, "mpgWriteInfo", {copy, "w"}, {{"W.TITLE", "New"}, {"W.ARTIST", ""}}, {}},
      {"a value longer than its room", mpgWriteInfo, "mpgWriteInfo", {other, "w"}, {{"W.TRACK", std::string(300, '1')}}, {}},
      {"nothing to write", mpgWriteInfo, "mpgWriteInfo", {other, "none"}, {}, {}},
      {"many texts", cpDetect, "cpDetect", {"\xCF\xF0\xE8\xE2\xE5\xF2", "<omitted>", "\xEC\xE8\xF0"}, {}, {}},
      {"a stem of texts", cpDetectAll, "cpDetectAll", {"t"}, {{"T.0", "2"}, {"T.1", "\xCF\xF0\xE8"}, {"T.2", "\xEC\xE8\xF0"}}, {}},
      {"bounded arguments cut at a zero byte", cpX2Y, "cpX2Y", {std::string("ab\0cd", 5), "1", "2"}, {}, {}},
      {"a wrong count", cpX2Y, "cpX2Y", {"ab", "1"}, {}, {}},
      {"no arguments", sntLoadFuncs, "sntLoadFuncs", {"1"}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The file written by the first way is put back for the second.
    const std::string before = c.args.empty() ? "" : testing_support::ReadFile(c.args[0]);
    saa_fake::Reset();
    saa_fake::state().variables = c.variables;
    saa_fake::state().refused_names = c.refused;
    rexx_test::Result saa = CallOmitting(c.saa, c.args);
    // This has to be a copy: the fake is reset for the next case and its map would change
    // underneath.
    const std::map<std::string, std::string> saa_variables = saa_fake::state().variables;
    const std::string saa_file = c.args.empty() ? "" : testing_support::ReadFile(c.args[0]);
    // dir.Write takes a name inside the directory, so the path is cut after its last slash.
    // Without the restore the native call would meet a file already written and could answer "0
    // unchanged".
    if (!before.empty()) dir.Write(c.args[0].substr(c.args[0].rfind('/') + 1), before);

    // The native call starts from the same variables and refusals as the SAA call did, so any
    // difference comes from the way of calling.
    MapHost host;
    host.variables = c.variables;
    host.refused = c.refused;
    std::vector<rexx::ArgView> args;
    for (const std::string& a : c.args) args.push_back(a == "<omitted>" ? rexx::ArgView{} : rexx::ArgView{a.data(), a.size()});
    // The old text must be gone afterwards even when the call fails, as it is compared with an
    // empty result then.
    std::string result = "left over";
    int rc = rexx::CallExport(IndexOf(c.name), args, host, result);
    EXPECT_EQ(rc, static_cast<int>(saa.rc));
    EXPECT_EQ(result, saa.text);
    EXPECT_EQ(host.variables, saa_variables);
    if (!c.args.empty()) {
      EXPECT_EQ(testing_support::ReadFile(c.args[0]), saa_file);
    }
  }
  // The cases reach what they are for.
  saa_fake::Reset();
  // Two ways that fail alike would also agree, so one call is checked against known values: code 0
  // and the title from the tag.
  MapHost host;
  std::string result;
  std::vector<rexx::ArgView> args = {{path.data(), path.size()}, {"s", 1}};
  ASSERT_EQ(rexx::CallExport(IndexOf("mpgReadInfo"), args, host, result), 0);
  EXPECT_EQ(host.variables["S.TITLE"], "Song");
  // The count is one past the last valid index; it must be answered with 40 and not used to reach
  // into the table.
  EXPECT_EQ(rexx::CallExport(rexx::ExportCount(), args, host, result), 40);
}

}  // namespace
