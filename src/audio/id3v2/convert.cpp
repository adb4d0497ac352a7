// Version conversion: one step for each direction, 2.2 to 2.3 and 2.3 to
// 2.4. A frame that has an equivalent in the later version becomes it; one
// that has none is named to the caller, and then nothing is converted.
#include <algorithm>
#include <span>

#include "audio/id3v2/bytes.h"
#include "audio/id3v2/edit.h"
#include "audio/id3v2/frame_list.h"

namespace audio::id3v2 {

namespace {

// Every 2.2 frame and its 2.3 name, the frames iTunes added to 2.2 among
// them. CRM (an encrypted meta frame) has none.
constexpr std::pair<std::string_view, std::string_view> k22To23[] = {
    {"BUF", "RBUF"}, {"CNT", "PCNT"}, {"COM", "COMM"}, {"CRA", "AENC"}, {"ETC", "ETCO"}, {"EQU", "EQUA"},
    {"GEO", "GEOB"}, {"IPL", "IPLS"}, {"LNK", "LINK"}, {"MCI", "MCDI"}, {"MLL", "MLLT"}, {"PIC", "APIC"},
    {"POP", "POPM"}, {"REV", "RVRB"}, {"RVA", "RVAD"}, {"SLT", "SYLT"}, {"STC", "SYTC"}, {"TAL", "TALB"},
    {"TBP", "TBPM"}, {"TCM", "TCOM"}, {"TCO", "TCON"}, {"TCR", "TCOP"}, {"TDA", "TDAT"}, {"TDY", "TDLY"},
    {"TEN", "TENC"}, {"TFT", "TFLT"}, {"TIM", "TIME"}, {"TKE", "TKEY"}, {"TLA", "TLAN"}, {"TLE", "TLEN"},
    {"TMT", "TMED"}, {"TOA", "TOPE"}, {"TOF", "TOFN"}, {"TOL", "TOLY"}, {"TOR", "TORY"}, {"TOT", "TOAL"},
    {"TP1", "TPE1"}, {"TP2", "TPE2"}, {"TP3", "TPE3"}, {"TP4", "TPE4"}, {"TPA", "TPOS"}, {"TPB", "TPUB"},
    {"TRC", "TSRC"}, {"TRD", "TRDA"}, {"TRK", "TRCK"}, {"TSI", "TSIZ"}, {"TSS", "TSSE"}, {"TT1", "TIT1"},
    {"TT2", "TIT2"}, {"TT3", "TIT3"}, {"TXT", "TEXT"}, {"TXX", "TXXX"}, {"TYE", "TYER"}, {"UFI", "UFID"},
    {"ULT", "USLT"}, {"WAF", "WOAF"}, {"WAR", "WOAR"}, {"WAS", "WOAS"}, {"WCM", "WCOM"}, {"WCP", "WCOP"},
    {"WPB", "WPUB"}, {"WXX", "WXXX"},
    // iTunes: compilation, sort orders, grouping, movement, podcast fields.
    {"TCP", "TCMP"}, {"TS2", "TSO2"}, {"TSA", "TSOA"}, {"TSC", "TSOC"}, {"TSP", "TSOP"}, {"TST", "TSOT"},
    {"GP1", "GRP1"}, {"MVN", "MVNM"}, {"MVI", "MVIN"}, {"PCS", "PCST"}, {"TDS", "TDES"}, {"TID", "TGID"},
    {"WFD", "WFED"},
};

// 2.3 frames renamed in 2.4, and those 2.4 dropped with no equivalent
// (TYER, TDAT and TIME are merged into TDRC apart from this table).
constexpr std::pair<std::string_view, std::string_view> k23To24[] = {{"TORY", "TDOR"}, {"IPLS", "TIPL"}};
constexpr std::string_view kNo24[] = {"EQUA", "RVAD", "TSIZ", "TRDA"};

std::optional<std::string_view> Lookup(std::span<const std::pair<std::string_view, std::string_view>> table,
                                       std::string_view id) {
  for (const auto& [from, to] : table)
    if (from == id) return to;
  return std::nullopt;
}

}  // namespace

std::string MimeOfFormat(std::string_view format) {
  std::string f(format);
  for (char& c : f) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  while (!f.empty() && (f.back() == ' ' || f.back() == '\0')) f.pop_back();
  return f == "jpg" ? "image/jpeg" : "image/" + f;
}

namespace {

// A text frame's body without the terminator that ended its text in 2.2
// and 2.3: in 2.4 it would read as a second, empty value.
void DropTrailingTerminator(RandomAccessFile& file, const Tag& old, OutFrame& f) {
  if (f.flags[1] != 0 || f.body_from < 0 || old.frames[static_cast<std::size_t>(f.body_from)].size > (1 << 16)) return;
  std::string body = f.body + StoredBody(file, old, old.frames[static_cast<std::size_t>(f.body_from)], f.body_skip);
  std::size_t drop = TrailingTerminator(f.id, body);
  if (drop == 0) return;
  body.resize(body.size() - drop);
  f.body = std::move(body);
  f.body_from = -1;
  f.body_skip = 0;
}

std::vector<std::string> From22(RandomAccessFile& file, const Tag& old, OutTag& out) {
  std::vector<std::string> lost;
  std::vector<OutFrame> frames;
  for (const OutFrame& f : out.frames) {
    std::optional<std::string_view> id = Lookup(k22To23, f.id);
    // LINK names its frame in four letters: the linked 2.2 name converts too.
    std::string link;
    if (f.id == "LNK") {
      std::optional<std::string_view> linked = Lookup(k22To23, StoredBody(file, old, old.frames[static_cast<std::size_t>(f.origin)], 0, 3));
      if (linked) link = std::string(*linked);
      else id.reset();
    }
    if (!id) {
      lost.push_back(f.id);
      continue;
    }
    OutFrame n;
    n.origin = f.origin;
    n.id = std::string(*id);
    n.body_from = f.kept;
    if (f.id == "PIC") {
      // Encoding, image format (3), then what APIC has after its MIME type.
      std::string head = StoredBody(file, old, old.frames[static_cast<std::size_t>(f.kept)], 0, 4);
      if (head.size() < 4) {
        lost.push_back(f.id);
        continue;
      }
      n.body = head.substr(0, 1) + MimeOfFormat(head.substr(1, 3)) + '\0';
      n.body_skip = 4;
    } else if (!link.empty()) {
      n.body = link;
      n.body_skip = 3;
    }
    // A text's terminator stays: 2.3 reads it as 2.2 does (the step to 2.4
    // drops it), and the frame's bytes stay as they were.
    frames.push_back(std::move(n));
  }
  if (lost.empty()) {
    out.frames = std::move(frames);
    out.major = 3;
    out.flags = 0;  // 2.2's flags mean nothing in 2.3, and the frames are read unsynchronised
  }
  return lost;
}

// The first text of a frame, for the dates merged into TDRC.
std::string FirstText(RandomAccessFile& file, const Tag& old, const OutFrame& f) {
  std::optional<std::string> data = OutFrameData(file, old, f, 256);
  std::optional<Content> c = data ? Decode(f.id, *data) : std::nullopt;
  if (!c || c->texts.empty()) return {};
  return c->texts.front().Utf8(EightBit::kLatin1);
}

bool Digits(std::string_view s, std::size_t n) {
  return s.size() == n && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<std::string> From23(RandomAccessFile& file, const Tag& old, OutTag& out) {
  std::vector<std::string> lost;
  auto find = [&](std::string_view id) {
    return std::find_if(out.frames.begin(), out.frames.end(), [&](const OutFrame& f) { return f.id == id; });
  };
  // The date: year, then day and month, then time, as one 2.4 timestamp.
  // Empty ones hold nothing; one that does not fit the date is named.
  const auto year = find("TYER"), day = find("TDAT"), time = find("TIME"), tdrc = find("TDRC");
  auto text = [&](auto it) { return it == out.frames.end() ? std::string() : FirstText(file, old, *it); };
  const std::string y = text(year), dm = text(day), hm = text(time);
  if (!y.empty() && !Digits(y, 4)) lost.push_back("TYER");
  if (!dm.empty() && (!Digits(dm, 4) || y.empty())) lost.push_back("TDAT");
  if (!hm.empty() && (!Digits(hm, 4) || dm.empty())) lost.push_back("TIME");
  std::string date;
  if (lost.empty() && !y.empty()) {
    if (tdrc != out.frames.end()) {
      // A 2.3 tag with both: TDRC stays when it holds the same year.
      if (text(tdrc).substr(0, 4) != y) lost.push_back("TYER");
    } else {
      date = y;
      if (!dm.empty()) date += "-" + dm.substr(2, 2) + "-" + dm.substr(0, 2);
      if (!hm.empty()) date += "T" + hm.substr(0, 2) + ":" + hm.substr(2, 2);
    }
  }
  std::vector<OutFrame> frames;
  for (const OutFrame& f : out.frames) {
    if (std::find(std::begin(kNo24), std::end(kNo24), f.id) != std::end(kNo24)) {
      lost.push_back(f.id);
      continue;
    }
    if (f.id == "TYER" || f.id == "TDAT" || f.id == "TIME") {
      if (f.id == "TYER" && !date.empty()) {
        Content c;
        c.texts = {{date, false}};
        OutFrame n = NewFrame("TDRC", Encode("TDRC", c));
        n.origin = f.origin;
        frames.push_back(std::move(n));
      }
      continue;
    }
    OutFrame n;
    n.origin = f.origin;
    n.id = std::string(Lookup(k23To24, f.id).value_or(f.id));
    n.body = f.body;
    n.body_from = f.body_from;
    n.body_skip = f.body_skip;
    if (f.kept >= 0) {
      // Status flags move one place; the format flags' additions change
      // order: 2.3 has [size][method][group], 2.4 [group][method][length].
      const std::uint8_t status = f.flags[0], format = f.flags[1];
      const bool compressed = format & 0x80, encrypted = format & 0x40, grouped = format & 0x20;
      const std::size_t extra = (compressed ? 4 : 0) + (encrypted ? 1 : 0) + (grouped ? 1 : 0);
      std::string added = StoredBody(file, old, old.frames[static_cast<std::size_t>(f.kept)], 0, extra);
      if (added.size() < extra) {
        lost.push_back(f.id);
        continue;
      }
      n.flags[0] = static_cast<std::uint8_t>((status >> 1) & 0x70);
      n.flags[1] = static_cast<std::uint8_t>((grouped ? 0x40 : 0) | (encrypted ? 0x04 : 0) | (compressed ? 0x09 : 0));
      std::size_t at = compressed ? 4 : 0;
      if (grouped) n.body.push_back(added[at + (encrypted ? 1 : 0)]);
      if (encrypted) n.body.push_back(added[at]);
      if (compressed) PutSyncsafe(n.body, BigEndian(Bytes(added), 4));
      n.body_from = f.kept;
      n.body_skip = static_cast<std::uint32_t>(extra);
    }
    DropTrailingTerminator(file, old, n);
    frames.push_back(std::move(n));
  }
  if (lost.empty()) {
    out.frames = std::move(frames);
    out.major = 4;
    out.flags = static_cast<std::uint8_t>(out.flags & 0x20);  // experimental stays; the frames are read unsynchronised
    out.plain_sizes = false;
  }
  return lost;
}

}  // namespace

std::string LaterName(std::string_view id) {
  std::string name(id);
  if (id.size() == 3) {
    std::optional<std::string_view> later = Lookup(k22To23, id);
    if (!later) return name;
    name = std::string(*later);
  }
  return std::string(Lookup(k23To24, name).value_or(name));
}

std::vector<std::string> Upgrade(RandomAccessFile& file, const Tag& old, OutTag& out, int major) {
  std::vector<std::string> lost;
  if (out.major == 2 && major >= 3) lost = From22(file, old, out);
  if (lost.empty() && out.major == 3 && major >= 4) lost = From23(file, old, out);
  return lost;
}

}  // namespace audio::id3v2
