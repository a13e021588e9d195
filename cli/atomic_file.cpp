#include "atomic_file.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <dirent.h>
#include <sys/file.h>
#include <sys/random.h>
#include <unistd.h>
#endif

#include "cli/platform.h"

namespace ambimint {

#ifdef _WIN32

namespace {

// The temporary path of the open AtomicFile, for RemoveOpenTemporaryFile.
char gOpenTemporary[4 * PATH_MAX + 1];  // UTF-8: up to four bytes a character
volatile sig_atomic_t gHaveOpenTemporary = 0;

void Remember(const std::string& path)
{
    gHaveOpenTemporary = 0;
    if (path.size() >= sizeof gOpenTemporary) return;
    std::memcpy(gOpenTemporary, path.c_str(), path.size() + 1);
    gHaveOpenTemporary = 1;
}

void Forget() { gHaveOpenTemporary = 0; }

}  // namespace

AtomicFile::~AtomicFile() { Abandon(); }

bool AtomicFile::Open(const std::string& destination)
{
    Abandon();
    destination_ = destination;
    existed_ = false;
    struct _stat64 st;
    if (::_stat64(destination_.c_str(), &st) == 0) {
        existed_ = true;
        if ((st.st_mode & _S_IFMT) == _S_IFDIR) {
            errno = EISDIR;
            return false;
        }
        // A file the user may not write stays as it is, as with ">".
        if (::_access(destination_.c_str(), 2) != 0) return false;
    }
    const size_t slash = destination_.find_last_of("/\\:");
    const std::string folder = slash == std::string::npos ? std::string() : destination_.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? destination_ : destination_.substr(slash + 1);
    std::string pattern = folder + "." + name + ".XXXXXX";
    file_ = CreateTemporaryFile(pattern);
    if (!file_) return false;
    temporary_ = pattern;
    Remember(temporary_);
    return true;
}

bool AtomicFile::Commit()
{
    if (!file_) {
        errno = EBADF;
        return false;
    }
    bool ok = FlushToDisk(file_);
    int saved = errno;
    if (std::fclose(file_) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    file_ = nullptr;
    if (ok && !ReplaceFile(temporary_, destination_)) {
        ok = false;
        saved = errno;
    }
    if (ok) {
        Forget();
        temporary_.clear();
        return true;
    }
    Abandon();
    errno = saved;
    return false;
}

void AtomicFile::Abandon()
{
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (!temporary_.empty()) {
        Forget();
        std::remove(temporary_.c_str());
        temporary_.clear();
    }
}

void RemoveOpenTemporaryFile()
{
    if (gHaveOpenTemporary) std::remove(gOpenTemporary);
}

#else

namespace {

constexpr char kMark[] = ".ambimint.";
constexpr size_t kMarkSize = sizeof kMark - 1;
constexpr size_t kRandomSize = 6;
// What of the destination's name a temporary name keeps: room for the dot,
// the mark and the random letters within NAME_MAX.
constexpr size_t kNameKept = NAME_MAX - 1 - kMarkSize - kRandomSize;

// The temporary name of the open AtomicFile and its folder, for
// RemoveOpenTemporaryFile.
char gOpenTemporary[NAME_MAX + 1];
volatile sig_atomic_t gOpenFolder = -1;
volatile sig_atomic_t gHaveOpenTemporary = 0;

void Remember(int folder, const std::string& name)
{
    gHaveOpenTemporary = 0;
    if (name.size() > NAME_MAX) return;
    std::memcpy(gOpenTemporary, name.c_str(), name.size() + 1);
    gOpenFolder = folder;
    gHaveOpenTemporary = 1;
}

void Forget() { gHaveOpenTemporary = 0; }

void CloseKeepingErrno(int fd)
{
    const int saved = errno;
    ::close(fd);
    errno = saved;
}

// ".out.csv.ambimint.q3ztb1": a name no file has yet, most likely.
std::string TemporaryName(const std::string& destination)
{
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static unsigned long long fallback = static_cast<unsigned long long>(::getpid()) * 0x9E3779B97F4A7C15ULL;
    unsigned char bytes[kRandomSize];
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        fallback = fallback * 6364136223846793005ULL + 1442695040888963407ULL;
        for (size_t i = 0; i < sizeof bytes; ++i) bytes[i] = static_cast<unsigned char>(fallback >> (8 * i + 16));
    }
    std::string name = "." + destination.substr(0, kNameKept) + kMark;
    for (const unsigned char b : bytes) name += kLetters[b % 36];
    return name;
}

bool IsTemporaryName(const char* name)
{
    const size_t n = std::strlen(name);
    if (n < 1 + kMarkSize + kRandomSize || name[0] != '.') return false;
    if (std::memcmp(name + n - kRandomSize - kMarkSize, kMark, kMarkSize) != 0) return false;
    for (size_t i = n - kRandomSize; i < n; ++i)
        if (!std::strchr("abcdefghijklmnopqrstuvwxyz0123456789", name[i]) || name[i] == 0) return false;
    return true;
}

// True when `name` in `folder` is still the file open as `fd`.
bool StillNamed(int folder, const std::string& name, int fd)
{
    struct stat named, open;
    return ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &open) == 0 &&
           named.st_dev == open.st_dev && named.st_ino == open.st_ino;
}

// Removes the temporary files that a run killed with -9 left in `folder`:
// the user's own, under a temporary name, that no live run holds locked.
void RemoveStaleTemporaries(int folder)
{
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return;
    }
    const uid_t self = ::geteuid();
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsTemporaryName(entry->d_name)) continue;
        struct stat st;
        if (::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != self)
            continue;
        int fd = ::openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) fd = ::openat(folder, entry->d_name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && StillNamed(folder, entry->d_name, fd))
            ::unlinkat(folder, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

// Gives the open file `fd` the owner and group of the file it replaces where
// the process may, then `mode`, less the set-user and set-group bits of an
// owner or group it could not keep.
bool TakeOver(int fd, const struct stat* replaced, mode_t mode)
{
    if (replaced) {
        if (::fchown(fd, replaced->st_uid, replaced->st_gid) != 0)
            (void)::fchown(fd, static_cast<uid_t>(-1), replaced->st_gid);
        struct stat now;
        if (::fstat(fd, &now) != 0) return false;
        if (now.st_uid != replaced->st_uid) mode &= ~static_cast<mode_t>(S_ISUID);
        if (now.st_gid != replaced->st_gid) mode &= ~static_cast<mode_t>(S_ISGID);
    }
    return ::fchmod(fd, mode) == 0;
}

void SyncFolder(int folder)
{
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

#if defined(__linux__) && defined(O_TMPFILE)
// A file without a name in `folder`, or -1: errno EOPNOTSUPP, EISDIR or
// EINVAL where the system cannot make one or give it a name later.
int OpenAnonymous(int folder)
{
    // It gets its name through /proc; without /proc only privileged
    // processes could give it one.
    if (::access("/proc/self/fd", X_OK) != 0 && ::geteuid() != 0) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
}

bool CannotBeAnonymous(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// Gives the open, nameless file `fd` the name `name` in `folder`; EEXIST
// when taken.
bool LinkAnonymous(int fd, int folder, const std::string& name)
{
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, self, folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    // Without /proc: the same by the descriptor, where privileges allow.
    if (errno != ENOENT) return false;
    return ::linkat(fd, "", folder, name.c_str(), AT_EMPTY_PATH) == 0;
}
#endif

}  // namespace

AtomicFile::~AtomicFile()
{
    Abandon();
    if (folder_ >= 0) ::close(folder_);
}

bool AtomicFile::Open(const std::string& destination)
{
    const size_t slash = destination.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : destination.substr(0, slash);
    const int fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = Open(fd, slash == std::string::npos ? destination : destination.substr(slash + 1));
    CloseKeepingErrno(fd);
    return ok;
}

bool AtomicFile::Open(int folder, const std::string& name)
{
    Abandon();
    if (folder_ >= 0) ::close(folder_);
    folder_ = -1;
    existed_ = false;
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        errno = EINVAL;
        return false;
    }
    folder_ = ::fcntl(folder, F_DUPFD_CLOEXEC, 3);
    if (folder_ < 0) return false;
    name_ = name;

    struct stat replaced;
    mode_t mode;
    if (::fstatat(folder_, name_.c_str(), &replaced, AT_SYMLINK_NOFOLLOW) == 0) {
        existed_ = true;
        if (S_ISDIR(replaced.st_mode)) {
            errno = EISDIR;
            return false;
        }
        // A file the user may not write stays as it is, as with ">".
        if (S_ISREG(replaced.st_mode) && ::faccessat(folder_, name_.c_str(), W_OK, 0) != 0) return false;
    } else if (errno != ENOENT) {
        return false;
    }
    if (existed_ && S_ISREG(replaced.st_mode)) {
        mode = replaced.st_mode & 07777;
    } else {
        // New files get 0666 less the umask, as the shell's ">" gives them;
        // so does one that replaces what was put there since the walk (a
        // link's 0777 is no mode for a file).
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    const struct stat* old = existed_ && S_ISREG(replaced.st_mode) ? &replaced : nullptr;

#if defined(__linux__) && defined(O_TMPFILE)
    // Nameless until Commit, so that not even a kill -9 leaves it behind.
    if (const int fd = OpenAnonymous(folder_); fd >= 0) {
        // Locked as a named one is, for the moment it has a temporary name.
        if (::flock(fd, LOCK_EX) != 0 || !TakeOver(fd, old, mode) || !(file_ = ::fdopen(fd, "wb"))) {
            CloseKeepingErrno(fd);
            return false;
        }
        anonymous_ = true;
        return true;
    } else if (!CannotBeAnonymous(errno)) {
        return false;
    }
#endif
    if (!OpenNamed()) return false;
    if (!TakeOver(::fileno(file_), old, mode)) {
        const int saved = errno;
        Abandon();
        errno = saved;
        return false;
    }
    return true;
}

bool AtomicFile::OpenNamed()
{
    RemoveStaleTemporaries(folder_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = TemporaryName(name_);
        Remember(folder_, name);
        const int fd = ::openat(folder_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC,
                                0600);
        if (fd < 0) {
            Forget();
            if (errno == EEXIST) continue;
            return false;
        }
        // Another run that took it for a stale one may have removed it
        // before the lock: then a new name.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !StillNamed(folder_, name, fd)) {
            Forget();
            ::close(fd);
            continue;
        }
        file_ = ::fdopen(fd, "wb");
        if (!file_) {
            const int saved = errno;
            ::unlinkat(folder_, name.c_str(), 0);
            Forget();
            ::close(fd);
            errno = saved;
            return false;
        }
        temporary_ = name;
        return true;
    }
    errno = EEXIST;
    return false;
}

bool AtomicFile::Commit()
{
    if (!file_) {
        errno = EBADF;
        return false;
    }
    bool ok = FlushToDisk(file_);
    int saved = errno;
#if defined(__linux__) && defined(O_TMPFILE)
    if (ok && anonymous_) {
        ok = LinkInPlace(saved);
        if (ok && temporary_.empty()) {  // linked under its own name
            std::fclose(file_);
            file_ = nullptr;
            anonymous_ = false;
            SyncFolder(folder_);
            return true;
        }
    }
#endif
    // Renamed while still open, so that its lock holds until it is in place.
    if (ok && ::renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) != 0) {
        ok = false;
        saved = errno;
    }
    if (ok) {
        Forget();
        temporary_.clear();
        // Flushed and synced: nothing is left for the close to report.
        std::fclose(file_);
        file_ = nullptr;
        anonymous_ = false;
        SyncFolder(folder_);
        return true;
    }
    Abandon();
    errno = saved;
    return false;
}

#if defined(__linux__) && defined(O_TMPFILE)
bool AtomicFile::LinkInPlace(int& error)
{
    const int fd = ::fileno(file_);
    // A destination not there yet gets the file's name at once.
    if (!existed_) {
        if (LinkAnonymous(fd, folder_, name_)) return true;
        if (errno != EEXIST) {
            error = errno;
            return false;
        }
    }
    // Else a name of its own beside it for the moment of the rename.
    RemoveStaleTemporaries(folder_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = TemporaryName(name_);
        Remember(folder_, name);
        if (LinkAnonymous(fd, folder_, name)) {
            temporary_ = name;
            return true;
        }
        Forget();
        if (errno != EEXIST) {
            error = errno;
            return false;
        }
    }
    error = EEXIST;
    return false;
}
#endif

void AtomicFile::Abandon()
{
    // The name goes first, while the lock still keeps others from it.
    if (!temporary_.empty()) {
        Forget();
        ::unlinkat(folder_, temporary_.c_str(), 0);
        temporary_.clear();
    }
    if (file_) std::fclose(file_);
    file_ = nullptr;
    anonymous_ = false;
}

void RemoveOpenTemporaryFile()
{
    if (gHaveOpenTemporary) ::unlinkat(gOpenFolder, gOpenTemporary, 0);
}

#endif

}  // namespace ambimint
