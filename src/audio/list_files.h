// mpgListFiles: the audio files a script is given, as a music folder holds
// them: folders walked with their symbolic links followed, each folder once
// (a link back to a folder above it is reported, not walked forever), files
// named outright taken whatever their names, and what could not be walked
// said by path and reason.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace audio {

struct FoundFiles {
  std::vector<std::string> files;  // as reached from the arguments, links not resolved
  std::vector<std::string> problems;  // "PATH: reason"
};

// The audio files under each path, in the order given, each folder's
// entries in byte order of their names. In folders, files whose names end
// in an audio extension (mp3, mp2, flac, ogg, oga, opus, m4a, m4b, mp4, aac,
// wav, aif, aiff, wma, ape, wv, mpc) count; names starting with "." (hidden
// files, other programs' temporaries, "._" resource forks) do not. More
// than `max_files` files is no collection: the listing stops there, and
// says so.
FoundFiles ListAudioFiles(std::span<const std::string_view> paths, std::size_t max_files = 1000000);

}  // namespace audio
