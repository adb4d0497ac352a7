#include "audio/core/random_access.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

#include "os/file_calls.h"

namespace audio {

RandomAccessFile::RandomAccessFile(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) {
    status_ = Status::kNotFound;
    return;
  }
  fd_ = os::Open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd_ < 0) {
    status_ = errno == ENOENT || errno == ENOTDIR ? Status::kNotFound : Status::kCannotOpen;
    error_ = errno;
    return;
  }
  struct stat st;
  if (os::Fstat(fd_, st) != 0) {
    status_ = Status::kReadError;
    error_ = errno;
  } else if (!S_ISREG(st.st_mode)) {
    status_ = Status::kNotRegular;
  } else {
    size_ = st.st_size;
    mtime_ = st.st_mtim;
    ctime_ = st.st_ctim;
    return;
  }
  os::Close(fd_);
  fd_ = -1;
}

RandomAccessFile::RandomAccessFile(int fd, std::int64_t size, std::size_t head)
    : fd_(fd), owns_fd_(false), head_size_(head), size_(size) {}

namespace {
// The head buffer of the last file read on this thread, kept for the next:
// a folder's files are read one after another, each into the same bytes.
thread_local std::unique_ptr<char[]> t_spare_head;
thread_local std::size_t t_spare_capacity = 0;
}  // namespace

RandomAccessFile::~RandomAccessFile() {
  if (fd_ >= 0 && owns_fd_) os::Close(fd_);  // read only: a failing close loses nothing
  // Kept when it is of the usual size; a larger head goes back to the heap.
  if (head_.capacity >= kHead && head_.capacity <= 4 * kHead && head_.capacity >= t_spare_capacity) {
    t_spare_head = std::move(head_.bytes);
    t_spare_capacity = head_.capacity;
  }
}

bool RandomAccessFile::Moved() const {
  struct stat st;
  if (fd_ < 0 || os::Fstat(fd_, st) != 0) return true;
  auto same = [](const struct timespec& a, const struct timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; };
  return st.st_size != size_ || !same(st.st_mtim, mtime_) || !same(st.st_ctim, ctime_);
}

void RandomAccessFile::Buffer::Reserve(std::size_t n) {
  if (capacity >= n) return;
  bytes.reset(new char[n]);
  capacity = n;
}

void RandomAccessFile::Fail(int error) {
  status_ = Status::kReadError;
  error_ = error;
}

std::optional<RandomAccessFile::Buffer> RandomAccessFile::Assemble(std::int64_t from, std::int64_t to) {
  Buffer out;
  out.Reserve(static_cast<std::size_t>(to - from));
  std::int64_t at = from;
  while (at < to) {
    // A buffer at hand that holds `at`: copied, not read again.
    const Buffer* have = nullptr;
    std::int64_t next = to;  // where the next buffer at hand starts
    auto look = [&](const Buffer& b) {
      if (b.at < 0 || b.size == 0) return;
      std::int64_t b_end = b.at + static_cast<std::int64_t>(b.size);
      if (b.at <= at && at < b_end) {
        if (have == nullptr || b_end > have->at + static_cast<std::int64_t>(have->size)) have = &b;
      } else if (b.at > at) {
        next = std::min(next, b.at);
      }
    };
    look(head_);
    for (const Buffer& b : kept_) look(b);
    char* dest = out.bytes.get() + (at - from);
    if (have != nullptr) {
      std::int64_t end = std::min(to, have->at + static_cast<std::int64_t>(have->size));
      std::memcpy(dest, have->bytes.get() + (at - have->at), static_cast<std::size_t>(end - at));
      at = end;
      continue;
    }
    ++reads_;
    std::int64_t got = os::ReadAt(fd_, dest, static_cast<std::size_t>(next - at), at);
    if (got < 0) {
      Fail(errno);
      return std::nullopt;
    }
    bytes_read_ += got;
    at += got;
    if (at < next) break;  // fewer bytes than asked: the file shrank meanwhile
  }
  out.at = from;
  out.size = static_cast<std::size_t>(at - from);
  return out;
}

std::string_view RandomAccessFile::Read(std::int64_t offset, std::size_t n) {
  if (fd_ < 0 || status_ != Status::kOk || offset < 0 || offset >= size_ || n == 0) return {};
  n = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(n), size_ - offset));
  if (head_.at < 0 && offset < static_cast<std::int64_t>(head_size_)) {
    // The first read takes the file's start: the tags and the first frames.
    std::int64_t end =
        std::min<std::int64_t>(size_, std::max<std::int64_t>(static_cast<std::int64_t>(head_size_), offset + static_cast<std::int64_t>(n)));
    if (t_spare_capacity >= static_cast<std::size_t>(end)) {  // the head is read once: it holds nothing yet
      head_.bytes = std::move(t_spare_head);
      head_.capacity = t_spare_capacity;
      t_spare_capacity = 0;
    }
    head_.Reserve(static_cast<std::size_t>(end));
    ++reads_;
    std::int64_t got = os::ReadAt(fd_, head_.bytes.get(), static_cast<std::size_t>(end), 0);
    if (got < 0) {
      Fail(errno);
      return {};
    }
    bytes_read_ += got;
    head_.at = 0;
    head_.size = static_cast<std::size_t>(got);
  }
  if (head_.Holds(offset, n)) return head_.view().substr(static_cast<std::size_t>(offset), n);
  for (Buffer& b : kept_) {
    if (!b.Holds(offset, n)) continue;
    b.used = ++clock_;
    return b.view().substr(static_cast<std::size_t>(offset - b.at), n);
  }
  // Small reads take some bytes ahead with them: frames follow each other.
  std::int64_t end = std::min<std::int64_t>(size_, offset + static_cast<std::int64_t>(std::max(n, kAhead)));
  std::optional<Buffer> fresh = Assemble(offset, end);
  if (!fresh) return {};
  // The new read holds what the ones it covers held: they go, and so do the
  // reads used longest ago while more than kKept bytes are at hand.
  std::int64_t fresh_end = fresh->at + static_cast<std::int64_t>(fresh->size);
  std::erase_if(kept_, [&](const Buffer& b) {
    bool covered = b.at >= fresh->at && b.at + static_cast<std::int64_t>(b.size) <= fresh_end;
    if (covered) kept_bytes_ -= b.size;
    return covered;
  });
  while (!kept_.empty() && kept_bytes_ + fresh->size > kKept) {
    auto oldest = std::min_element(kept_.begin(), kept_.end(), [](const Buffer& a, const Buffer& b) { return a.used < b.used; });
    kept_bytes_ -= oldest->size;
    kept_.erase(oldest);
  }
  fresh->used = ++clock_;
  kept_bytes_ += fresh->size;
  kept_.push_back(std::move(*fresh));
  return kept_.back().view().substr(0, std::min(n, kept_.back().size));
}

}  // namespace audio
