/*
 * Serves an SDL stream from a file descriptor through a small cache of aligned blocks. The
 * callbacks find their FontFile through the stream's data1 pointer. Seek only moves a stored
 * position; Read copies from a cached block, loads one first, or reads large pieces directly.
 * OpenFontFile hands the descriptor and the FontFile to the stream, and Close releases both along
 * with the stream itself.
 */
#include "font_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace {

constexpr Sint64 kBlockBytes = 4096;
// Play renders from four blocks; the least recently used one is read over.
constexpr int kBlocks = 8;

// `bytes` bytes of the file from `start`.
struct Block {
  Sint64 start = 0;
  Sint64 bytes = 0;
  // The count in FontFile::reads at the block's last hit; 0 while it has had none, so unused
  // blocks are filled before used ones are replaced.
  unsigned last_used = 0;
  unsigned char data[kBlockBytes];
};

struct FontFile {
  int fd = -1;
  Sint64 size = 0;
  Sint64 position = 0;
  unsigned reads = 0;
  Block blocks[kBlocks];
};

FontFile& FileOf(SDL_RWops* stream) { return *static_cast<FontFile*>(stream->hidden.unknown.data1); }

Sint64 Size(SDL_RWops* stream) { return FileOf(stream).size; }

Sint64 Seek(SDL_RWops* stream, Sint64 offset, int whence) {
  FontFile& file = FileOf(stream);
  const Sint64 from = whence == RW_SEEK_SET ? 0 : whence == RW_SEEK_CUR ? file.position : file.size;
  // Refuses a position below 0 and leaves the old one in place. A position past the end is
  // accepted, and Read then returns 0.
  if (offset < -from) return SDL_SetError("seek before the start of the font file");
  file.position = from + offset;
  return file.position;
}

// Reads the whole of `bytes` at `at`, short only at the end of the file; -1 on an error.
Sint64 ReadAt(int fd, unsigned char* into, Sint64 bytes, Sint64 at) {
  Sint64 done = 0;
  while (done < bytes) {
    // pread may return fewer bytes than asked, so the loop goes on from where it stopped.
    const ssize_t got = pread(fd, into + done, static_cast<std::size_t>(bytes - done), at + done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += got;
  }
  return done;
}

size_t Read(SDL_RWops* stream, void* into, size_t object_bytes, size_t objects) {
  FontFile& file = FileOf(stream);
  if (object_bytes == 0 || file.position >= file.size) return 0;
  // Whole objects only, as many as the file still holds.
  const auto each = static_cast<Sint64>(object_bytes);
  // With 10 bytes left and objects of 4 bytes, at most 2 objects, or 8 bytes, are wanted.
  const Sint64 wanted = std::min(static_cast<Sint64>(objects), (file.size - file.position) / each) * each;
  auto* out = static_cast<unsigned char*>(into);
  Sint64 done = 0;
  while (done < wanted) {
    const Sint64 at = file.position + done;
    const Sint64 left = wanted - done;
    Block* kept = nullptr;
    Block* oldest = &file.blocks[0];
    for (Block& block : file.blocks) {
      if (at >= block.start && at < block.start + block.bytes) kept = &block;
      if (block.last_used < oldest->last_used) oldest = &block;
    }
    Sint64 got = 0;
    if (kept != nullptr) {
      kept->last_used = ++file.reads;
      got = std::min(left, kept->start + kept->bytes - at);
      std::memcpy(out + done, kept->data + (at - kept->start), static_cast<std::size_t>(got));
    } else if (left >= kBlockBytes) {
      // Past a block's size, straight into the caller's memory.
      got = ReadAt(file.fd, out + done, left, at);
    } else {
      // Rounds down to a block boundary: a read at 5000 loads from 4096 and finds its first byte
      // at offset 904.
      oldest->start = at / kBlockBytes * kBlockBytes;
      oldest->bytes = std::max<Sint64>(0, ReadAt(file.fd, oldest->data, kBlockBytes, oldest->start));
      // The next round finds this block as `kept`, then copies from it and stamps it. If the load
      // did not reach `at`, `got` stays 0 and the loop ends.
      if (oldest->bytes > at - oldest->start) continue;
    }
    if (got <= 0) break;
    done += got;
  }
  if (done < wanted) SDL_SetError("cannot read the font file: %s", std::strerror(errno));
  file.position += done;
  return static_cast<size_t>(done) / object_bytes;
}

size_t Write(SDL_RWops* /*stream*/, const void* /*from*/, size_t /*object_bytes*/, size_t /*objects*/) {
  SDL_SetError("the font file is read only");
  return 0;
}

int Close(SDL_RWops* stream) {
  FontFile* file = &FileOf(stream);
  const int closed = close(file->fd);
  delete file;
  SDL_FreeRW(stream);
  return closed;
}

}  // namespace

SDL_RWops* OpenFontFile(const char* path) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  struct stat status {};
  if (fd < 0 || fstat(fd, &status) != 0) {
    // The message is made before the close below, which may change errno.
    SDL_SetError("cannot open %s: %s", path, std::strerror(errno));
    if (fd >= 0) close(fd);
    return nullptr;
  }
  SDL_RWops* stream = SDL_AllocRW();
  if (stream == nullptr) {
    // No stream owns the descriptor yet, so Close cannot release it.
    close(fd);
    return nullptr;
  }
  auto* file = new FontFile;
  file->fd = fd;
  file->size = status.st_size;
  stream->type = SDL_RWOPS_UNKNOWN;
  stream->size = Size;
  stream->seek = Seek;
  stream->read = Read;
  stream->write = Write;
  stream->close = Close;
  stream->hidden.unknown.data1 = file;
  return stream;
}
