// What the ctl functions do once the call frame has checked the call. Every
// lookup goes to the section "default".
#pragma once

#include <memory>
#include <string_view>

#include "control/control_file.h"
#include "text/text.h"

namespace control::api {

std::unique_ptr<ControlFile> Create(const text::Text& name);
text::Text GetValue(const ControlFile& file, std::string_view key);
// The occurrence is read as a byte: "257" is 1, "" and "abc" are 0.
text::Text GetMValue(const ControlFile& file, std::string_view key, std::string_view occurrence);
text::Text WasExist(const ControlFile& file);
text::Text ExistKey(const ControlFile& file, std::string_view key);

}  // namespace control::api
