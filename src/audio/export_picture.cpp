#include "audio/export_picture.h"

#include <errno.h>
#include <fcntl.h>

#include <cstring>
#include <memory>

#include "audio/core/random_access.h"
#include "audio/formats/other.h"
#include "audio/id3v2/frame_list.h"
#include "audio/id3v2/tag.h"
#include "os/file_calls.h"

namespace audio {

namespace {

PictureResult Fail(int status, std::string reason) { return {status, std::move(reason)}; }
std::string ErrnoText(int e) { return std::strerror(e); }

// The frame's data, its header part (type, description) passed over.
template <class Put>
bool StreamId3Picture(RandomAccessFile& file, const id3v2::Tag& tag, const id3v2::PictureEntry& picture, Put&& put) {
  std::uint64_t skip = picture.data_at;
  return id3v2::StreamFrameData(file, tag, tag.frames[picture.frame], [&](std::string_view piece) {
    std::uint64_t drop = std::min<std::uint64_t>(skip, piece.size());
    skip -= drop;
    piece.remove_prefix(static_cast<std::size_t>(drop));
    return piece.empty() || put(piece);
  });
}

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
  if (file.status() != RandomAccessFile::Status::kOk) return Fail(5, "read error: " + ErrnoText(file.error()));
  // FLAC, Ogg and MP4 (after any ID3v2 tags) keep their pictures in their
  // own metadata.
  std::optional<formats::PictureBytes> other;
  if (pictures.empty() && n >= 1) {
    std::int64_t at = 0;
    for (int k = 0; k < 64; ++k) {
      std::optional<id3v2::Header> h = id3v2::ParseHeader(file.Read(at, 10));
      if (!h) break;
      at += h->total();
    }
    const formats::Container container = formats::Sniff(file, at);
    if (container != formats::Container::kNone && container != formats::Container::kWav)
      other = formats::FindPicture(file, container, at, static_cast<std::size_t>(n));
    if (file.status() != RandomAccessFile::Status::kOk) return Fail(5, "read error: " + ErrnoText(file.error()));
  }
  if (!other && (n < 1 || static_cast<std::size_t>(n) > pictures.size())) return Fail(14, "no picture " + std::to_string(n));
  if (out.empty() || out.find('\0') != std::string::npos) return Fail(7, "cannot write: no file name");

  std::string temp;
  int fd = os::CreateBeside(out, 0666, temp);
  if (fd < 0) return Fail(7, "cannot write in the folder: " + ErrnoText(errno));
  auto abandon = [&](int status, std::string reason) {
    os::Close(fd);
    os::Unlink(temp.c_str());
    return Fail(status, std::move(reason));
  };
  std::uint64_t at = 0;
  bool write_failed = false;
  int write_error = 0;
  auto put = [&](std::string_view piece) {
    if (!os::WriteAt(fd, piece.data(), piece.size(), static_cast<std::int64_t>(at))) {
      write_failed = true;
      write_error = errno;
      return false;
    }
    at += piece.size();
    return true;
  };
  bool read = true;
  if (other && other->decoded) {
    read = put(*other->decoded);
  } else if (other) {
    // A stretch of the file, in pieces however large it is.
    for (std::int64_t from = other->at, end = other->at + other->size; read && from < end;) {
      std::string_view piece = file.Read(from, static_cast<std::size_t>(std::min<std::int64_t>(end - from, 256 * 1024)));
      if (piece.empty()) {
        read = false;
        break;
      }
      read = put(piece);
      from += static_cast<std::int64_t>(piece.size());
    }
  } else {
    read = StreamId3Picture(file, *tag, pictures[static_cast<std::size_t>(n - 1)], put);
  }
  if (write_failed) return abandon(7, "cannot write: " + ErrnoText(write_error));
  if (!read) {
    if (file.status() != RandomAccessFile::Status::kOk) return abandon(5, "read error: " + ErrnoText(file.error()));
    return abandon(14, "picture " + std::to_string(n) + " cannot be read (encrypted or damaged)");
  }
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

}  // namespace audio
