#include <gtest/gtest.h>

#include <set>

#include "rexx/call.h"
#include "rexx/frame.h"
#include "rexx/load_funcs.h"
#include "support/saa_fake.h"
#include "support/temp_file.h"

namespace {

using rexx_test::Call;

TEST(Exports, TableHas35UniqueNamesInOrder) {
  const auto& table = rexx::ExportTable();
  std::set<std::string> names;
  for (const auto& e : table) names.insert(e.name);
  EXPECT_EQ(names.size(), 35u);
  EXPECT_STREQ(table[0].name, "sntLoadFuncs");
  EXPECT_STREQ(table[1].name, "cpDetermineCodepage");
  EXPECT_STREQ(table[34].name, "ctlFree");
}

TEST(Exports, LoadFuncsRegistersTheOther34) {
  saa_fake::Reset();
  EXPECT_EQ(Call(sntLoadFuncs, {"x"}).rc, 40u);
  EXPECT_TRUE(saa_fake::state().registrations.empty());
  auto r = Call(sntLoadFuncs, {});
  EXPECT_EQ(r.rc, 0u);
  EXPECT_EQ(r.text, "");
  const auto& regs = saa_fake::state().registrations;
  ASSERT_EQ(regs.size(), 34u);
  for (std::size_t i = 0; i < regs.size(); ++i) {
    EXPECT_EQ(regs[i].function, rexx::ExportTable()[i + 1].name);
    EXPECT_EQ(regs[i].entry, regs[i].function);
    EXPECT_EQ(regs[i].module, "SONOTAG");
  }
  EXPECT_EQ(Call(sntLoadFuncs, {}).rc, 0u);  // again: asks again, still 0
  EXPECT_EQ(saa_fake::state().registrations.size(), 68u);
  saa_fake::Reset();
}

TEST(Exports, BadHandlesAreIncorrectCalls) {
  std::string engine = Call(macCreateEngine, {}).text;
  std::string control = Call(ctlCreate, {"/no/such.ctl"}).text;
  for (const std::string& bad : {std::string("0"), std::string(""), std::string("abc"), std::string("-1"),
                                 std::string("999999"), control}) {
    SCOPED_TRACE(bad);
    auto r = Call(mpgGetTitle, {bad});
    EXPECT_EQ(r.rc, 40u);
    EXPECT_EQ(r.text, "");
    EXPECT_EQ(Call(macProcess, {bad == control ? control : bad, "x"}).rc, 40u);
  }
  EXPECT_EQ(Call(ctlGetValue, {engine, "k"}).rc, 40u);
  EXPECT_EQ(Call(macFreeEngine, {engine}).rc, 0u);
  EXPECT_EQ(Call(macFreeEngine, {engine}).rc, 40u);
  EXPECT_EQ(Call(macProcess, {engine, "x"}).rc, 40u);
  EXPECT_EQ(Call(ctlFree, {control}).rc, 0u);
}

TEST(Exports, GetHeaderSetsSevenVariables) {
  saa_fake::Reset();
  testing_support::TempFile f(std::string("\xFF\xFB\x90\x64", 4) + std::string(996, 'a'));
  std::string tag = Call(mpgCreateTag, {f.path(), "1"}).text;
  EXPECT_EQ(Call(mpgGetHeader, {tag, "hdr"}).rc, 0u);
  EXPECT_EQ(saa_fake::state().variables["HDR.BITRATE"], "0");  // before any read
  EXPECT_EQ(saa_fake::state().variables["HDR.CHANNELMODE"], "stereo");
  Call(mpgReadTag, {tag});
  EXPECT_EQ(Call(mpgGetHeader, {tag, "Hdr."}).rc, 0u);
  auto& v = saa_fake::state().variables;
  EXPECT_EQ(v["HDR.BITRATE"], "128");
  EXPECT_EQ(v["HDR.SAMPLERATE"], "44100");
  EXPECT_EQ(v["HDR.MPEGVERSION"], "16");
  EXPECT_EQ(v["HDR.LAYER"], "3");
  EXPECT_EQ(v["HDR.CHANNELMODE"], "joint stereo");
  EXPECT_EQ(v["HDR.SIZE"], "1000");
  EXPECT_EQ(v["HDR.RIFFHEADERSIZE"], "0");
  EXPECT_EQ(Call(mpgGetHeader, {tag, ""}).rc, 0u);
  EXPECT_EQ(v["BITRATE"], "128");
  std::string long_stem(255, 'S');
  EXPECT_EQ(Call(mpgGetHeader, {tag, long_stem}).rc, 0u);
  EXPECT_EQ(v[long_stem], "0");  // every suffix lost: the last value stays

  saa_fake::state().refused_names.insert("BAD.SAMPLERATE");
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
