/*
 * Copies the n-th picture of the ID3v2 tag at the start of an audio file into a file of its own.
 * The tag is read and the picture chosen before anything is created, so a bad number leaves the
 * folder untouched. The data then streams piece by piece into a temporary file beside the target,
 * which is flushed, closed and renamed over it, so the target's name does not show a half-written
 * picture.
 */
#include "mpeg/picture.h"

#include <errno.h>
#include <fcntl.h>

#include <cstring>
#include <memory>

#include "mpeg/audio/random_access.h"
#include "mpeg/id3v2/frame_list.h"
#include "mpeg/id3v2/tag.h"
#include "os/file_calls.h"

namespace mpeg {

namespace {

PictureResult Fail(int status, std::string reason) { return {status, std::move(reason)}; }
std::string ErrnoText(int e) { return std::strerror(e); }

}  // namespace

PictureResult ExportPicture(const std::string& path, long n, const std::string& out) {
  RandomAccessFile file(path);
  switch (file.status()) {
    case RandomAccessFile::Status::kOk: break;
    case RandomAccessFile::Status::kNotFound: return Fail(2, "not found");
    case RandomAccessFile::Status::kNotRegular: return Fail(3, "not a regular file");
    case RandomAccessFile::Status::kCannotOpen: return Fail(4, "cannot open: " + ErrnoText(file.error()));
    default: return Fail(5, "read error: " + ErrnoText(file.error()));
  }
  std::optional<id3v2::Tag> tag = id3v2::ReadTag(file, 0);
  std::vector<id3v2::PictureEntry> pictures =
      tag ? id3v2::ListPictures(file, *tag, id3v2::EightBit::kAuto) : std::vector<id3v2::PictureEntry>();
  // Checked again because ReadTag and ListPictures read the file too: a failed read would
  // otherwise pass for a missing picture.
  if (file.status() != RandomAccessFile::Status::kOk) return Fail(5, "read error: " + ErrnoText(file.error()));
  // Numbers start at 1: with two pictures 1 and 2 pass, 0 and 3 give status 14. A file without a
  // tag has an empty list and ends here as well.
  if (n < 1 || static_cast<std::size_t>(n) > pictures.size()) return Fail(14, "no picture " + std::to_string(n));
  const id3v2::PictureEntry& picture = pictures[static_cast<std::size_t>(n - 1)];
  // A zero byte would end the C string early and name another file.
  if (out.empty() || out.find('\0') != std::string::npos) return Fail(7, "cannot write: no file name");

  std::string temp;
  int fd = os::CreateBeside(out, 0666, temp);
  if (fd < 0) return Fail(7, "cannot write in the folder: " + ErrnoText(errno));
  // For use only while fd is open. Callers build the reason first, so Close and Unlink cannot
  // change the errno it reports.
  auto abandon = [&](int status, std::string reason) {
    os::Close(fd);
    os::Unlink(temp.c_str());
    return Fail(status, std::move(reason));
  };
  // The frame's data, its header part (type, description) passed over.
  std::uint64_t skip = picture.data_at, at = 0;
  bool write_failed = false;
  int write_error = 0;
  bool read = id3v2::StreamFrameData(file, *tag, tag->frames[picture.frame], [&](std::string_view piece) {
    // With skip 20 and pieces of 16 and 100 bytes, the first is dropped whole and the second loses
    // 4, so its other 96 land at offset 0.
    std::uint64_t drop = std::min<std::uint64_t>(skip, piece.size());
    skip -= drop;
    piece.remove_prefix(static_cast<std::size_t>(drop));
    if (piece.empty()) return true;
    if (!os::WriteAt(fd, piece.data(), piece.size(), static_cast<std::int64_t>(at))) {
      write_failed = true;
      write_error = errno;
      return false;
    }
    at += piece.size();
    return true;
  });
  // Tested before the read result, since a failed write also stops the stream and makes that
  // false.
  if (write_failed) return abandon(7, "cannot write: " + ErrnoText(write_error));
  if (!read) {
    if (file.status() != RandomAccessFile::Status::kOk) return abandon(5, "read error: " + ErrnoText(file.error()));
    return abandon(14, "picture " + std::to_string(n) + " cannot be read (encrypted or damaged)");
  }
  // Flushed before the rename, so that the final name is not given to data still unwritten.
  if (os::Fsync(fd) != 0) return abandon(7, "cannot write: " + ErrnoText(errno));
  int closed = os::Close(fd);
  fd = -1;
  if (closed != 0) {
    int e = errno;
    os::Unlink(temp.c_str());
    return Fail(7, "cannot write: " + ErrnoText(e));
  }
  if (os::Rename(temp.c_str(), out.c_str()) != 0) {
    int e = errno;
    os::Unlink(temp.c_str());
    return Fail(7, "cannot replace the file: " + ErrnoText(e));
  }
  return {};
}

}  // namespace mpeg
