#include "atomic_file.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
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

} // namespace

AtomicFile::~AtomicFile() { Abandon(); }

bool AtomicFile::Open(const std::string& destination)
{
    Abandon();
    // A symbolic link stays a link: the file it points to is replaced.
    destination_ = destination;
#ifndef _WIN32
    if (char* real = ::realpath(destination.c_str(), nullptr)) {
        destination_ = real;
        std::free(real);
    }
#endif
    struct stat st;
    if (::stat(destination_.c_str(), &st) == 0) {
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
    std::string pattern = folder + "." + name + ".XXXXXX";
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
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

void RemoveOpenTemporaryFile()
{
    if (gHaveOpenTemporary) ::unlink(gOpenTemporary);
}

} // namespace ambimint
