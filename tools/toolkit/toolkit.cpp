/*
 * Reads whole files into memory and writes outputs by way of a temporary file that takes the
 * target's place only when complete. writeReplacing shows the order a ReplacingFile needs: Open
 * makes the temporary file, Stream hands out its FILE, Commit syncs and renames. Failures come
 * back as false with a reason in *why, and runGuarded turns escaping exceptions into an exit code.
 */
#include "toolkit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <utility>

namespace toolkit {

namespace {

std::string errnoText(int e) { return std::strerror(e); }

std::string folderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  // "/a" gives "/", since the substring before the slash would be empty; "d/a" gives "d".
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The mode a new output takes: the target's when it exists, else the
// ordinary one under the process's mask.
mode_t outputMode(const std::string& target) {
  struct stat st;
  if (stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
  // The mask can only be read by setting it, so it is put back at once. A mask of 022 gives 0644.
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

bool readInput(const std::string& path, std::vector<uint8_t>* out, std::string* why) {
  out->clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *why = errnoText(errno);
    return false;
  }
  struct stat st;
  bool ok = fstat(fd, &st) == 0;
  if (!ok) {
    *why = errnoText(errno);
  } else if (S_ISDIR(st.st_mode)) {
    *why = "is a folder, not a file";
    ok = false;
  } else if (!S_ISREG(st.st_mode)) {
    *why = "is not a regular file";
    ok = false;
  }
  uint8_t buf[65536];
  while (ok) {
    ssize_t n = read(fd, buf, sizeof buf);
    // A signal may interrupt a read before any byte arrives; that is retried, not reported.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *why = errnoText(errno);
      ok = false;
    } else if (n == 0) {
      break;
    } else {
      out->insert(out->end(), buf, buf + n);
    }
  }
  close(fd);
  // Bytes read before a failure are dropped, so a false result comes with an empty vector.
  if (!ok) out->clear();
  return ok;
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  // Device and inode together identify a file, so links to one file match; a path that cannot be
  // examined matches nothing.
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

ReplacingFile::ReplacingFile(std::string target) : target_(std::move(target)) {}

ReplacingFile::~ReplacingFile() {
  if (stream_) std::fclose(stream_);
  if (!committed_ && !temp_.empty()) unlink(temp_.c_str());
}

bool ReplacingFile::Open(std::string* why) {
  struct stat st;
  if (stat(target_.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    *why = "is a folder";
    return false;
  }
  std::string pattern = target_ + ".XXXXXX";
  // mkstemp overwrites the X's in place, so it needs a writable, terminated copy.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  mode_t mode = outputMode(target_);
  int fd = mkstemp(name.data());
  if (fd < 0) {
    *why = errnoText(errno);
    return false;
  }
  temp_ = name.data();
  // mkstemp creates the file with owner-only access; the rename would carry that over to the
  // target.
  fchmod(fd, mode);
  close(fd);
  return true;
}

FILE* ReplacingFile::Stream() {
  if (!stream_ && !temp_.empty()) stream_ = std::fopen(temp_.c_str(), "wb");
  return stream_;
}

bool ReplacingFile::Commit(std::string* why) {
  if (temp_.empty()) {
    *why = "no file was made";
    return false;
  }
  if (stream_) {
    bool ok = std::fflush(stream_) == 0 && !std::ferror(stream_);
    int e = errno;
    ok = std::fclose(stream_) == 0 && ok;
    stream_ = nullptr;
    if (!ok) {
      *why = errnoText(e ? e : EIO);
      return false;
    }
  }
  // The data must reach the disk before the rename, or a crash could leave the target's name on
  // incomplete content.
  int fd = open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || fsync(fd) != 0) {
    *why = errnoText(errno);
    if (fd >= 0) close(fd);
    return false;
  }
  close(fd);
  if (rename(temp_.c_str(), target_.c_str()) != 0) {
    *why = errnoText(errno);
    return false;
  }
  // From here the destructor must not unlink. Syncing the folder makes the rename itself durable;
  // its outcome does not change the result, as the target is already replaced.
  committed_ = true;
  int dir = open(folderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

bool writeReplacing(const std::string& path, const void* data, size_t size, std::string* why) {
  ReplacingFile file(path);
  if (!file.Open(why)) return false;
  FILE* f = file.Stream();
  if (!f) {
    *why = errnoText(errno);
    return false;
  }
  if (size > 0 && std::fwrite(data, 1, size, f) != size) {
    *why = errnoText(errno ? errno : EIO);
    return false;
  }
  return file.Commit(why);
}

int runGuarded(const char* tool, int (*body)(int, char**), int argc, char** argv) {
  try {
    return body(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: out of memory\n", tool);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", tool, e.what());
  } catch (...) {
    std::fprintf(stderr, "%s: unexpected failure\n", tool);
  }
  return kExitBadInput;
}

}  // namespace toolkit
