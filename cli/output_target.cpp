/*
 * Decides how an output path has to be written, and writes it that way. ResolveOutputPath sorts
 * the path into missing, regular, stream or, on Unix, descriptor. OutputFile::Open gives the first
 * two to atomic_ and opens the others in place as stream_. Commit finishes whichever of them Open
 * chose, so it comes after a successful Open and after the last write. The reason of a failure
 * travels in errno, which is why it is saved around calls that close something.
 */
#include "output_target.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace ambimint {
namespace {

#ifndef _WIN32
constexpr int kMaxLinks = 40;  // as the kernel allows in one lookup

std::string Join(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Empty parts are dropped: "/a//b" gives a, b. The leading slash is lost as well, so a caller has
// to look at the first character itself to tell an absolute path.
std::deque<std::string> Components(const std::string& path)
{
    std::deque<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        if (slash > start) parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

// Nine digits at most, so the stoi and stol calls that follow this test cannot overflow.
bool AllDigits(const std::string& text)
{
    return !text.empty() && text.size() < 10 && text.find_first_not_of("0123456789") == std::string::npos;
}

// The process whose descriptor folder `folder` is: "/proc/12/fd" and
// "/proc/12/task/13/fd" -> 12; 0 for any other folder.
long DescriptorFolderOwner(const std::string& folder)
{
    // /proc/self needs no case here: it is a link, and the walk has replaced it by the process
    // number before this folder is looked at.
    const std::deque<std::string> parts = Components(folder);
    const bool plain = parts.size() == 3 && parts[2] == "fd";
    const bool task = parts.size() == 5 && parts[2] == "task" && AllDigits(parts[3]) && parts[4] == "fd";
    if (parts.empty() || parts[0] != "proc" || !(plain || task) || !AllDigits(parts[1])) return 0;
    return std::stol(parts[1]);
}

// The rule of the kernel's protected_symlinks: in a sticky, world-writable
// folder only links of the follower or of the folder's owner are followed.
bool MayFollow(const struct stat& link, const struct stat& folder)
{
    // Both bits must be set for the rule to apply. In a folder of mode 1777 owned by root, a third
    // user's link is refused; in one of mode 0755 it is followed.
    const mode_t shared = S_ISVTX | S_IWOTH;
    return (folder.st_mode & shared) != shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}
#endif

} // namespace

#ifndef _WIN32

// Walks the path one name at a time. `folder` is the part already resolved and holds no links;
// `rest` is what is still to come, and the target of a link is put in front of it. Nothing is
// opened or created. On false, errno has the reason, and for a refused link `resolved` names it.
bool ResolveOutputPath(const std::string& path, OutputPath& resolved)
{
    resolved = OutputPath{};
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    std::string folder = "/";
    if (path[0] != '/') {
        char cwd[PATH_MAX];
        if (!::getcwd(cwd, sizeof cwd)) return false;
        folder = cwd;
    }
    std::deque<std::string> rest = Components(path);
    int links = 0;
    while (!rest.empty()) {
        const std::string name = rest.front();
        rest.pop_front();
        const bool last = rest.empty();
        if (name == ".") {
            if (last) break;
            continue;
        }
        if (name == "..") {
            // Cutting off the last name is correct only because `folder` holds no links: "/a/b"
            // becomes "/a", and "/a" or "/" becomes "/".
            const size_t slash = folder.rfind('/');
            folder = slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
            if (last) break;
            continue;
        }
        const std::string candidate = Join(folder, name);
        struct stat st;
        // lstat and not stat, so that a link is seen as itself and passes the checks below before
        // it is followed.
        if (::lstat(candidate.c_str(), &st) != 0) {
            // A descriptor that is not open: /dev/stdout of a closed output.
            if (errno == ENOENT && DescriptorFolderOwner(folder) != 0) {
                errno = EBADF;
                return false;
            }
            // Only the last name may be missing. A link whose target does not exist ends here too,
            // with the target's path and not the link's.
            if (errno == ENOENT && last) {
                resolved.kind = OutputPath::Kind::Missing;
                resolved.path = candidate;
                return true;
            }
            return false;
        }
        if (S_ISLNK(st.st_mode)) {
            // Ends circles such as a link to itself: 40 links are followed, the next one fails.
            if (++links > kMaxLinks) {
                errno = ELOOP;
                return false;
            }
            struct stat folderStat;
            if (::stat(folder.c_str(), &folderStat) != 0) return false;
            if (!MayFollow(st, folderStat)) {
                resolved.refusedLink = true;
                resolved.refusedLinkPath = candidate;
                errno = EACCES;
                return false;
            }
            // One of this process's descriptors (/dev/stdout ends here): its
            // link names no file one could open again the same way.
            if (const long owner = DescriptorFolderOwner(folder); owner != 0 && last && AllDigits(name)) {
                // In process 12, /proc/12/fd/1 gives descriptor 1. It is used as it is, since the
                // text of its link may be no path at all, as for a pipe.
                if (owner == static_cast<long>(::getpid())) {
                    resolved.kind = OutputPath::Kind::Descriptor;
                    resolved.descriptor = std::stoi(name);
                    resolved.path = candidate;
                    return true;
                }
                struct stat target;
                if (::stat(candidate.c_str(), &target) != 0) return false;
                // Another process's descriptor. A regular file falls through and is followed by
                // its name like other links.
                if (!S_ISREG(target.st_mode)) {
                    resolved.kind = OutputPath::Kind::Stream;
                    resolved.path = candidate;
                    return true;
                }
            }
            std::vector<char> target(PATH_MAX + 1);
            const ssize_t n = ::readlink(candidate.c_str(), target.data(), target.size() - 1);
            if (n < 0) return false;
            // readlink writes no terminator, so the length has to come from its result.
            const std::string text(target.data(), static_cast<size_t>(n));
            // A relative target goes on from the folder that holds the link, an absolute one
            // starts again at the root.
            if (!text.empty() && text[0] == '/') folder = "/";
            std::deque<std::string> parts = Components(text);
            if (parts.empty()) parts.push_back(".");
            // For /a/l/f with l pointing to x/y, `rest` becomes x, y, f. A link as the last name
            // is therefore not the end of the walk.
            rest.insert(rest.begin(), parts.begin(), parts.end());
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            folder = candidate;
            if (last) {
                errno = EISDIR;
                return false;
            }
            continue;
        }
        if (!last) {
            errno = ENOTDIR;
            return false;
        }
        resolved.kind = S_ISREG(st.st_mode) ? OutputPath::Kind::Regular : OutputPath::Kind::Stream;
        resolved.path = candidate;
        return true;
    }
    // The path ends in a folder: "/", ".", "..".
    errno = EISDIR;
    return false;
}

namespace {

// Returns a descriptor that the caller owns, or -1 with errno set. For a descriptor target it is a
// duplicate, so closing it leaves the original open.
int OpenStream(const OutputPath& target)
{
    if (target.kind == OutputPath::Kind::Descriptor) {
        // Finds a closed or read-only descriptor now, and not at the first write.
        const int flags = ::fcntl(target.descriptor, F_GETFL);
        if (flags < 0) return -1;
        if ((flags & O_ACCMODE) == O_RDONLY) {
            errno = EBADF;
            return -1;
        }
        // The same open file: its offset and its append flag are kept.
        return ::fcntl(target.descriptor, F_DUPFD_CLOEXEC, 0);
    }
    struct stat st;
    // A socket cannot be opened with open(); it has to be connected to.
    if (::stat(target.path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // >= and not >, because the copy below includes the terminating null.
        if (target.path.size() >= sizeof address.sun_path) {
            errno = ENAMETOOLONG;
            return -1;
        }
        std::memcpy(address.sun_path, target.path.c_str(), target.path.size() + 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            const int saved = errno;
            ::close(fd);
            errno = saved;
            return -1;
        }
        return fd;
    }
    // Neither created nor truncated; a link put here meanwhile is refused.
    return ::open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

#else

namespace {

// NUL, CON, COM1 and named pipes: written in place, as there is no file to
// replace. A pipe is not probed: opening it would take the server's one
// connection.
bool IsDeviceOrPipe(const std::string& path)
{
    std::string lower = path;
    // Makes //./PIPE/x and \\.\pipe\x look the same to the prefix test below.
    for (char& c : lower) c = c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.rfind("\\\\.\\pipe\\", 0) == 0) return true;
    // The first call only measures. An empty path or invalid UTF-8 gives 0, and the path then
    // counts as no device.
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()),
                                      nullptr, 0);
    if (n <= 0) return false;
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()), wide.data(), n);
    // No access asked: nothing is opened for writing yet.
    const HANDLE handle = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // Also the case of a file that does not exist yet; _stat64 in ResolveOutputPath tells that
    // apart from other errors.
    if (handle == INVALID_HANDLE_VALUE) return false;
    const DWORD type = GetFileType(handle);
    CloseHandle(handle);
    return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

} // namespace

bool ResolveOutputPath(const std::string& path, OutputPath& resolved)
{
    resolved = OutputPath{};
    resolved.path = path;
    if (IsDeviceOrPipe(path)) {
        resolved.kind = OutputPath::Kind::Stream;
        return true;
    }
    struct _stat64 st;
    if (::_stat64(path.c_str(), &st) != 0) {
        if (errno != ENOENT) return false;
        resolved.kind = OutputPath::Kind::Missing;
        return true;
    }
    if ((st.st_mode & _S_IFMT) == _S_IFDIR) {
        errno = EISDIR;
        return false;
    }
    // NUL, CON and the like.
    resolved.kind = (st.st_mode & _S_IFMT) == _S_IFCHR ? OutputPath::Kind::Stream : OutputPath::Kind::Regular;
    return true;
}

#endif

OutputFile::~OutputFile()
{
    if (stream_) std::fclose(stream_);
}

bool OutputFile::Open(const std::string& path)
{
    if (!ResolveOutputPath(path, resolved_)) return false;
    // Uses the resolved path and not the given one, so on Unix a link stays in place and the file
    // it leads to is the one written.
    if (resolved_.kind == OutputPath::Kind::Missing || resolved_.kind == OutputPath::Kind::Regular)
        return atomic_.Open(resolved_.path);
#ifdef _WIN32
    stream_ = std::fopen(resolved_.path.c_str(), "wb");
    return stream_ != nullptr;
#else
    const int fd = OpenStream(resolved_);
    if (fd < 0) return false;
    // From here on the stream owns the descriptor, so it is closed by hand only when fdopen fails.
    stream_ = ::fdopen(fd, "wb");
    if (!stream_) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return false;
    }
    return true;
#endif
}

bool OutputFile::Commit()
{
    if (!stream_) return atomic_.Commit();
    const bool flushed = std::fflush(stream_) == 0 && !std::ferror(stream_);
    // Taken before fclose can overwrite it, and used only when the flush failed. EIO stands in
    // when the stream has an error but no code.
    const int saved = errno != 0 ? errno : EIO;
    // The stream is closed even after a failed flush, and a failing close alone also makes the
    // result false.
    const bool closed = std::fclose(stream_) == 0;
    // Keeps the destructor from closing the stream a second time.
    stream_ = nullptr;
    if (!flushed) errno = saved;
    return flushed && closed;
}

} // namespace ambimint
