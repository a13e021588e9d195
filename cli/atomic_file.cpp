#include "atomic_file.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/platform.h"

namespace ambimint {
namespace {

// The temporary path of the open AtomicFile, for RemoveOpenTemporaryFile.
char gOpenTemporary[PATH_MAX + 1];
volatile sig_atomic_t gHaveOpenTemporary = 0;

void Remember(const std::string& path)
{
    gHaveOpenTemporary = 0;
    if (path.size() > PATH_MAX) return;
    std::memcpy(gOpenTemporary, path.c_str(), path.size() + 1);
    gHaveOpenTemporary = 1;
}

void Forget() { gHaveOpenTemporary = 0; }

#ifndef _WIN32
// New files get 0666 less the umask, as the shell's ">" gives them; an
// existing destination keeps its own mode.
mode_t ModeFor(const std::string& destination)
{
    struct stat st;
    if (::stat(destination.c_str(), &st) == 0) return st.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}
#endif

#if defined(__linux__) && defined(O_TMPFILE)
// A file without a name in `folder`, or -1: errno EOPNOTSUPP, EISDIR or
// EINVAL where the file system cannot make one.
int OpenAnonymous(const std::string& folder, mode_t mode)
{
    return ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
}

bool CannotBeAnonymous(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

// Gives the open, nameless file `fd` the name `path`; EEXIST when taken.
bool LinkAnonymous(int fd, const std::string& path)
{
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    // Without /proc: the same by the descriptor, where privileges allow.
    if (errno != ENOENT) return false;
    return ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0;
}

void SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
#endif

} // namespace

AtomicFile::~AtomicFile() { Abandon(); }

bool AtomicFile::Open(const std::string& destination)
{
    Abandon();
    destination_ = destination;
    existed_ = false;
    struct stat st;
    if (::stat(destination_.c_str(), &st) == 0) {
        existed_ = true;
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return false;
        }
        // A file the user may not write stays as it is, as with ">".
        if (::access(destination_.c_str(), W_OK) != 0) return false;
    }
#ifdef _WIN32
    const size_t slash = destination_.find_last_of("/\\:");
#else
    const size_t slash = destination_.rfind('/');
#endif
    const std::string folder = slash == std::string::npos ? std::string() : destination_.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? destination_ : destination_.substr(slash + 1);
    folder_ = folder;
    std::string pattern = folder + "." + name + ".XXXXXX";
#if defined(__linux__) && defined(O_TMPFILE)
    // Nameless until Commit, so that not even a kill -9 leaves it behind.
    if (const int fd = OpenAnonymous(folder, ModeFor(destination_)); fd >= 0) {
        file_ = ::fdopen(fd, "wb");
        if (!file_) {
            const int saved = errno;
            ::close(fd);
            errno = saved;
            return false;
        }
        anonymous_ = true;
        pattern_ = pattern;
        if (::fchmod(fd, ModeFor(destination_)) != 0) {
            const int saved = errno;
            Abandon();
            errno = saved;
            return false;
        }
        return true;
    } else if (!CannotBeAnonymous(errno)) {
        return false;
    }
#endif
    file_ = CreateTemporaryFile(pattern);
    if (!file_) return false;
    temporary_ = pattern;
    Remember(temporary_);
#ifndef _WIN32
    if (::fchmod(::fileno(file_), ModeFor(destination_)) != 0) {
        const int saved = errno;
        Abandon();
        errno = saved;
        return false;
    }
#endif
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
#if defined(__linux__) && defined(O_TMPFILE)
    if (anonymous_) {
        if (ok) ok = LinkInPlace(saved);
        if (std::fclose(file_) != 0 && ok) {
            ok = false;
            saved = errno;
        }
        file_ = nullptr;
        anonymous_ = false;
        if (ok && temporary_.empty()) return true;  // linked under its own name
    } else
#endif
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

#if defined(__linux__) && defined(O_TMPFILE)
bool AtomicFile::LinkInPlace(int& error)
{
    const int fd = ::fileno(file_);
    // A destination not there yet gets the file's name at once.
    if (!existed_) {
        if (LinkAnonymous(fd, destination_)) {
            SyncFolder(folder_);
            return true;
        }
        if (errno != EEXIST) {
            error = errno;
            return false;
        }
    }
    // Else a name of its own beside it for the moment of the rename.
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned long long bits = static_cast<unsigned long long>(::getpid()) * 0x9E3779B97F4A7C15ULL ^
                              static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this));
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = pattern_;
        bits = bits * 6364136223846793005ULL + 1442695040888963407ULL;
        unsigned long long letters = bits >> 16;
        for (size_t i = name.size() - 6; i < name.size(); ++i, letters /= 36) name[i] = kLetters[letters % 36];
        Remember(name);
        if (LinkAnonymous(fd, name)) {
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
    if (file_) std::fclose(file_);
    file_ = nullptr;
    anonymous_ = false;
    if (!temporary_.empty()) {
        Forget();
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

void RemoveOpenTemporaryFile()
{
    if (gHaveOpenTemporary) ::unlink(gOpenTemporary);
}

} // namespace ambimint
