/*
 * Looks for a CR, which decides how LineReader ends lines.
 */
#include "control/line_reader.h"

namespace control {

bool LineReader::HasCr(std::string_view block, bool& ended) {
  std::size_t eof = block.find('\x1A');
  ended = eof != std::string_view::npos;
  // Without 0x1A, npos keeps the whole block.
  return block.substr(0, eof).find('\r') != std::string_view::npos;
}

}  // namespace control
