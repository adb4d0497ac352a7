/*
 * Forwards each call to a ControlFile under one fixed section, turning truth values into text. No
 * state is kept here: the caller owns what Create returns and passes it back in.
 */
#include "control/ctl_api.h"

#include "text/convert.h"

namespace control::api {

namespace {
constexpr std::string_view kSection = "default";
}  // namespace

std::unique_ptr<ControlFile> Create(const text::Text& name) {
  return std::make_unique<ControlFile>(std::string(name.view()));
}

text::Text GetValue(const ControlFile& file, std::string_view key) { return file.GetValue(kSection, key); }

text::Text GetMValue(const ControlFile& file, std::string_view key, std::string_view occurrence) {
  // An occurrence that reads as 0 matches no entry, giving empty text.
  return file.GetMValue(kSection, key, text::TextToByte(occurrence));
}

text::Text WasExist(const ControlFile& file) { return text::TruthText(file.Existed()); }

text::Text ExistKey(const ControlFile& file, std::string_view key) { return text::TruthText(file.ExistKey(kSection, key)); }

}  // namespace control::api
