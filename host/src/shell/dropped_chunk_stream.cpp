#include "shell/dropped_chunk_stream.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>


namespace halvesta::shell {
namespace {

// The read of one chunk of a granted file, which never yields a byte past
// the chunk.
class ExactRead {
 public:
  explicit ExactRead(DroppedChunk chunk) : chunk_(std::move(chunk)) {}
  ~ExactRead() { end(false); }
  ExactRead(const ExactRead&) = delete;
  ExactRead& operator=(const ExactRead&) = delete;

  // Bytes read into `buffer`, 0 once the whole chunk is out and the file is
  // still the one granted, or -1 with `error` set.
  gssize read(void* buffer, gsize count, GError** error) {
    if (failure_) return fail(error);
    if (ended_) return 0;
    const std::uint64_t left = chunk_.length - done_;
    if (left == 0) {
      failure_ = check_at_end();
      end(!failure_);
      return failure_ ? fail(error) : 0;
    }
    const ssize_t got = read_at(buffer, static_cast<std::size_t>(std::min<std::uint64_t>(count, left)), done_);
    if (got < 0) failure_ = unreadable_dropped(chunk_.name, errno);
    else if (got == 0) failure_ = changed_since_dropped(chunk_.name);  // shorter than granted
    if (failure_) {
      end(false);
      return fail(error);
    }
    done_ += static_cast<std::uint64_t>(got);
    return got;
  }

  // The read is over, whether or not every byte went out.
  void end(bool whole) {
    if (ended_) return;
    ended_ = true;
    chunk_.fd = ipc::UniqueFd();
    if (chunk_.ended) chunk_.ended(DropClock::now(), whole);
  }

 private:
  // At `from` bytes into the chunk.
  ssize_t read_at(void* buffer, std::size_t count, std::uint64_t from) {
    ssize_t got;
    do got = ::pread(chunk_.fd.get(), buffer, count, static_cast<off_t>(chunk_.offset + from));
    while (got < 0 && errno == EINTR);
    return got;
  }

  // After the chunk: the descriptor and the path both still the file
  // granted, and after the last chunk nothing more to read.
  std::optional<std::string> check_at_end() {
    char extra;
    const ssize_t more = chunk_.last ? read_at(&extra, 1, chunk_.length) : 0;
    if (more < 0) return unreadable_dropped(chunk_.name, errno);
    struct stat held {};
    struct stat named {};
    const bool same = more == 0 && ::fstat(chunk_.fd.get(), &held) == 0 && FileIdentity::of(held) == chunk_.granted &&
                      ::lstat(chunk_.file.c_str(), &named) == 0 && S_ISREG(named.st_mode) &&
                      FileIdentity::of(named) == chunk_.granted;
    if (!same) return changed_since_dropped(chunk_.name);
    return std::nullopt;
  }

  gssize fail(GError** error) const {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, failure_->c_str());
    return -1;
  }

  DroppedChunk chunk_;
  std::uint64_t done_ = 0;
  bool ended_ = false;
  std::optional<std::string> failure_;
};

struct DroppedChunkStream {
  GInputStream parent;
  ExactRead* read;
};

struct DroppedChunkStreamClass {
  GInputStreamClass parent_class;
};

G_DEFINE_TYPE(DroppedChunkStream, dropped_chunk_stream, G_TYPE_INPUT_STREAM)

ExactRead& read_of(GInputStream* stream) { return *reinterpret_cast<DroppedChunkStream*>(stream)->read; }

gssize stream_read(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable, GError** error) {
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
  return read_of(stream).read(buffer, count, error);
}

gboolean stream_close(GInputStream* stream, GCancellable*, GError**) {
  read_of(stream).end(false);
  return TRUE;
}

void stream_finalize(GObject* object) {
  delete reinterpret_cast<DroppedChunkStream*>(object)->read;
  G_OBJECT_CLASS(dropped_chunk_stream_parent_class)->finalize(object);
}

void dropped_chunk_stream_class_init(DroppedChunkStreamClass* type) {
  G_OBJECT_CLASS(type)->finalize = stream_finalize;
  G_INPUT_STREAM_CLASS(type)->read_fn = stream_read;
  G_INPUT_STREAM_CLASS(type)->close_fn = stream_close;
}

void dropped_chunk_stream_init(DroppedChunkStream* stream) { stream->read = nullptr; }

}  // namespace

GInputStream* dropped_chunk_stream(DroppedChunk chunk) {
  auto* stream = static_cast<DroppedChunkStream*>(g_object_new(dropped_chunk_stream_get_type(), nullptr));
  stream->read = new ExactRead(std::move(chunk));
  return G_INPUT_STREAM(stream);
}

}  // namespace halvesta::shell
