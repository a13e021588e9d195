/*
 * Works out what an output path really names and opens it in the fitting way. ResolveOutputPath
 * sorts the target into a kind; OutputFile::Open then hands missing and regular files to atomic_
 * and opens streams to be written in place, and Commit reports whether the data got out. On Linux
 * the path is walked name by name with an open descriptor for the current folder, and the final
 * folder stays open in OutputPath, so that later steps act on the folder that was checked and not
 * on a path looked up again. The Windows branch works on the path text instead. Failures return
 * false or -1 with the reason in errno, in some cases with a refusal text as well.
 */
#include "output_target.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <utility>
#include <sys/stat.h>
#include <vector>
#ifdef _WIN32
#include <windows.h>
#else
#include "cli/platform.h"

#include <linux/magic.h>
#include <sys/socket.h>
#include <sys/statfs.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace ambimint {
namespace {

#ifndef _WIN32
// The root case avoids "//name", which would spoil the text that is compared and shown later.
std::string Join(const std::string& folder, const std::string& name)
{
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Empty pieces are dropped: "/a//b" gives "a" and "b", and "/" gives nothing.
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

// At most nine digits, so the largest value is 999999999 and the stoi and stol calls on such text
// cannot overflow.
bool AllDigits(const std::string& text)
{
    return !text.empty() && text.size() < 10 && text.find_first_not_of("0123456789") == std::string::npos;
}

// The process whose descriptor folder `folder` (as text, open as `fd`) is:
// "/proc/12/fd" and "/proc/12/task/13/fd" -> 12; 0 for any other folder.
long DescriptorFolderOwner(const std::string& folder, int fd)
{
    const std::deque<std::string> parts = Components(folder);
    const bool plain = parts.size() == 3 && parts[2] == "fd";
    const bool task = parts.size() == 5 && parts[2] == "task" && AllDigits(parts[3]) && parts[4] == "fd";
    if (parts.empty() || parts[0] != "proc" || !(plain || task) || !AllDigits(parts[1])) return 0;
    // The text alone proves nothing, as an ordinary folder can have such a path. The open
    // descriptor must lie on a proc file system too.
    struct statfs fs;
    if (::fstatfs(fd, &fs) != 0 || fs.f_type != PROC_SUPER_MAGIC) return 0;
    return std::stol(parts[1]);
}

// The rule of the kernel's protected_symlinks: in a sticky, world-writable
// folder only links of the follower or of the folder's owner are followed.
bool MayFollow(const struct stat& link, const struct stat& folder)
{
    // Both bits must be set for the rule to apply. In a root-owned folder of mode 1777, a process
    // of user 1000 follows links of user 1000 and of root, but not those of user 1001.
    const mode_t shared = S_ISVTX | S_IWOTH;
    return (folder.st_mode & shared) != shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

// Owns one descriptor and closes it at the end of its scope; -1 stands for none. Copying is off
// because two owners would close the same number twice.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { Reset(-1); }
    int get() const { return fd_; }
    // Hands the descriptor to the caller, who must close it from then on.
    int Release()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void Reset(int fd)
    {
        if (fd_ >= 0) {
            // The functions here set errno and then return, which runs this through the
            // destructor; close() must not replace the reason they report.
            const int saved = errno;
            ::close(fd_);
            errno = saved;
        }
        fd_ = fd;
    }

private:
    int fd_;
};

// O_PATH gives a handle for lookups only, so a folder that may be searched but not listed can
// still be walked.
int OpenFolder(int at, const char* name) { return ::openat(at, name, O_PATH | O_DIRECTORY | O_CLOEXEC); }

// The root folder as the kernel sees it: "/" as a name may be another
// folder under an emulator that maps absolute names into a system root of
// its own (qemu-user -L).
int OpenRoot()
{
    // The plain "/" is the fallback for when proc cannot be used.
    const int root = OpenFolder(AT_FDCWD, "/proc/self/root");
    return root >= 0 ? root : OpenFolder(AT_FDCWD, "/");
}
#endif

}  // namespace

// The assignment reads `folder` before setting it, so the field needs a negative initial value in
// the class.
OutputPath::OutputPath(OutputPath&& other) noexcept { *this = std::move(other); }

OutputPath& OutputPath::operator=(OutputPath&& other) noexcept
{
    // Without this test, a self-move would close the folder it is meant to keep.
    if (this == &other) return *this;
#ifndef _WIN32
    if (folder >= 0) ::close(folder);
#endif
    kind = other.kind;
    path = std::move(other.path);
    // Only a number is copied: `descriptor` is not owned and is not closed by this class, unlike
    // `folder`.
    descriptor = other.descriptor;
    folder = other.folder;
    // Ownership moves along; otherwise both destructors would close the same descriptor.
    other.folder = -1;
    name = std::move(other.name);
    refusedLink = other.refusedLink;
    refusedLinkPath = std::move(other.refusedLinkPath);
    refusal = std::move(other.refusal);
    return *this;
}

OutputPath::~OutputPath()
{
#ifndef _WIN32
    if (folder >= 0) ::close(folder);
#endif
}

#ifndef _WIN32

// On success `kind` is set. For the Descriptor kind the number is all that is needed; for the
// others `folder` is open and `name` is the entry in it, with links already resolved.
bool ResolveOutputPath(const std::string& path, OutputPath& resolved)
{
    // This also closes the folder left from an earlier call.
    resolved = OutputPath{};
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    // Tested on the raw text, since Components would drop the final slash and "out/" would pass as
    // "out".
    if (path.back() == '/') {
        resolved.refusal = "a name that ends in '/' names a folder, not a file";
        errno = EISDIR;
        return false;
    }
    std::string folderText = "/";
    if (path[0] != '/') {
        char cwd[PATH_MAX];
        folderText = ::getcwd(cwd, sizeof cwd) ? cwd : ".";
    }
    // `folder` and `folderText` describe the same place and must change together: lookups use the
    // first, while the second serves for the stored path and for spotting descriptor folders.
    Fd folder(path[0] == '/' ? OpenRoot() : OpenFolder(AT_FDCWD, "."));
    if (folder.get() < 0) return false;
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
            // The new folder is opened relative to the old one before Reset closes the old one.
            // The text can simply be cut, "/a/b" to "/a", because links were replaced by their
            // targets on the way.
            folder.Reset(OpenFolder(folder.get(), ".."));
            if (folder.get() < 0) return false;
            const size_t slash = folderText.rfind('/');
            folderText = slash == 0 || slash == std::string::npos ? "/" : folderText.substr(0, slash);
            if (last) break;
            continue;
        }
        const std::string candidate = Join(folderText, name);
        const long owner = DescriptorFolderOwner(folderText, folder.get());
        // A descriptor: its link names no file one could open again the
        // same way. This process's own (/dev/stdout ends here) is written
        // as it is open; another process's only when it is not a regular
        // file, which would be written over from its start.
        if (owner != 0 && last && AllDigits(name)) {
            struct stat st;
            // Only asks whether the descriptor's link exists, without following it.
            if (::fstatat(folder.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
                if (errno == ENOENT) errno = EBADF;  // /dev/stdout of a closed output
                return false;
            }
            resolved.path = candidate;
            if (owner == static_cast<long>(::getpid())) {
                resolved.kind = OutputPath::Kind::Descriptor;
                resolved.descriptor = std::stoi(name);
                return true;
            }
            // This time the link is followed, to learn what kind of file the other process has
            // open.
            if (::fstatat(folder.get(), name.c_str(), &st, 0) != 0) return false;
            if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
                resolved.refusal = S_ISDIR(st.st_mode)
                                       ? "it is another process's descriptor of a folder"
                                       : "it is another process's descriptor of a file; name the file itself";
                errno = EINVAL;
                return false;
            }
            resolved.kind = OutputPath::Kind::Stream;
            resolved.folder = folder.Release();
            resolved.name = name;
            return true;
        }
        // O_PATH with O_NOFOLLOW takes hold of the entry itself, even a link, without opening a
        // device or waiting on a pipe. The checks below then concern this very object.
        Fd entry(::openat(folder.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat st;
        if (entry.get() < 0 || ::fstat(entry.get(), &st) != 0) {
            if (errno == ENOENT && owner != 0) {
                errno = EBADF;
                return false;
            }
            // Only the last name may be missing; a missing folder on the way stays an ENOENT
            // failure.
            if (errno == ENOENT && last) {
                resolved.kind = OutputPath::Kind::Missing;
                resolved.path = candidate;
                resolved.folder = folder.Release();
                resolved.name = name;
                return true;
            }
            return false;
        }
        if (S_ISLNK(st.st_mode)) {
            // Counts links over the whole walk, so two links that point at each other end in ELOOP
            // instead of looping forever.
            if (++links > kMaxOutputLinks) {
                errno = ELOOP;
                return false;
            }
            struct stat folderStat;
            if (::fstat(folder.get(), &folderStat) != 0) return false;
            if (!MayFollow(st, folderStat)) {
                resolved.refusedLink = true;
                resolved.refusedLinkPath = candidate;
                errno = EACCES;
                return false;
            }
            // The very link whose owner was checked.
            std::vector<char> target(PATH_MAX + 1);
            const ssize_t n = ::readlinkat(entry.get(), "", target.data(), target.size() - 1);
            if (n < 0) return false;
            // readlinkat writes no terminating NUL, so the length has to come from n.
            const std::string text(target.data(), static_cast<size_t>(n));
            // An absolute target starts again at the root. A relative one goes on from `folder`,
            // which is still the folder that holds the link.
            if (!text.empty() && text[0] == '/') {
                folder.Reset(OpenRoot());
                if (folder.get() < 0) return false;
                folderText = "/";
            }
            std::deque<std::string> parts = Components(text);
            if (parts.empty()) parts.push_back(".");
            // The target's names go before those still to be walked. With "out" linked to
            // "data/new", "out/log.csv" leaves "log.csv" in `rest`, which becomes "data", "new",
            // "log.csv".
            rest.insert(rest.begin(), parts.begin(), parts.end());
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            if (last) {
                errno = EISDIR;
                return false;
            }
            // The descriptor that was just examined becomes the current folder, so the name is not
            // looked up a second time.
            folder.Reset(entry.Release());
            folderText = candidate;
            continue;
        }
        if (!last) {
            errno = ENOTDIR;
            return false;
        }
        // Pipes, devices and sockets count as streams: they are written in place and never
        // replaced.
        resolved.kind = S_ISREG(st.st_mode) ? OutputPath::Kind::Regular : OutputPath::Kind::Stream;
        resolved.path = candidate;
        resolved.folder = folder.Release();
        resolved.name = name;
        return true;
    }
    // The path ends in a folder: "/", ".", "..".
    errno = EISDIR;
    return false;
}

namespace {

// The stream `target` names, opened in its folder; -1 with errno set. A
// regular file put there since the walk sets `becameRegular` instead.
int OpenStream(const OutputPath& target, bool& becameRegular)
{
    becameRegular = false;
    if (target.kind == OutputPath::Kind::Descriptor) {
        const int flags = ::fcntl(target.descriptor, F_GETFL);
        // F_GETFL only tells that something is open under the number now. For 0 to 2,
        // StandardDescriptorWasClosed is asked as well.
        if (flags < 0 || (target.descriptor <= 2 && StandardDescriptorWasClosed(target.descriptor))) {
            errno = EBADF;
            return -1;
        }
        // Reports a read-only descriptor here rather than at the first write. O_WRONLY and O_RDWR
        // both pass.
        if ((flags & O_ACCMODE) == O_RDONLY) {
            errno = EBADF;
            return -1;
        }
        // The same open file: its offset and its append flag are kept.
        return ::fcntl(target.descriptor, F_DUPFD_CLOEXEC, 0);
    }
    // Another process's descriptor is a link the kernel follows to the open
    // file; anything else is opened without following.
    const bool descriptor = DescriptorFolderOwner(target.path.substr(0, target.path.rfind('/')), target.folder) != 0;
    // The folder part of "/proc/12/fd/3" is "/proc/12/fd", so that target is followed; with
    // O_NOFOLLOW its open would fail on the link.
    const int nofollow = descriptor ? 0 : O_NOFOLLOW;
    struct stat st;
    // open() does not work on a Unix socket, so a socket is connected to instead.
    if (::fstatat(target.folder, target.name.c_str(), &st, descriptor ? 0 : AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISSOCK(st.st_mode)) {
        // connect() takes a path: this folder's, through its descriptor.
        const std::string via = "/proc/self/fd/" + std::to_string(target.folder) + "/" + target.name;
        // Going through the folder's descriptor also keeps the name short when the folder lies
        // deep. If /proc/self/fd cannot be searched, the resolved path has to do.
        const std::string& name = ::access("/proc/self/fd", X_OK) == 0 ? via : target.path;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // With >= a name that just fills sun_path is refused too, as the copy needs one more byte
        // for the NUL.
        if (name.size() >= sizeof address.sun_path) {
            errno = ENAMETOOLONG;
            return -1;
        }
        std::memcpy(address.sun_path, name.c_str(), name.size() + 1);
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
    const int fd = ::openat(target.folder, target.name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | nofollow);
    // The entry may have been swapped between the walk and this open, so the type is read again
    // from the opened descriptor.
    if (fd >= 0 && ::fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
        ::close(fd);
        // A file reached through another process's descriptor has no name here that could be
        // replaced, so this fails instead of setting becameRegular.
        if (descriptor) {
            errno = EINVAL;
            return -1;
        }
        becameRegular = true;
        return -1;
    }
    return fd;
}

}  // namespace

#else

namespace {

std::string Lower(const std::string& text)
{
    std::string lower = text;
    // tolower is undefined for negative values other than EOF, hence the cast to unsigned char.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// NUL, CON, COM1 and named pipes: written in place, as there is no file to
// replace. A pipe is not probed: opening it would take the server's one
// connection.
bool IsDeviceOrPipe(const std::string& path)
{
    std::string lower = path;
    // Slashes are turned as well, so "//./PIPE/x" matches the pipe prefix below.
    for (char& c : lower) c = c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.rfind("\\\\.\\pipe\\", 0) == 0) return true;
    // The first call only measures. Text that is empty or not valid UTF-8 gives 0 and counts as no
    // device.
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()),
                                      nullptr, 0);
    if (n <= 0) return false;
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), static_cast<int>(path.size()), wide.data(), n);
    // No access asked: nothing is opened for writing yet.
    const HANDLE handle = CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    const DWORD type = GetFileType(handle);
    CloseHandle(handle);
    // Files on disk have another type and so give false.
    return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}

}  // namespace

bool IsReservedDeviceName(const std::string& path)
{
    std::string lower = Lower(path);
    for (char& c : lower) c = c == '/' ? '\\' : c;
    // The device namespace says what it means: \\.\COM1 is asked for.
    if (lower.rfind("\\\\.\\", 0) == 0) return false;
    // The colon counts as a separator, so "c:con" is reduced to "con".
    const size_t slash = lower.find_last_of("\\:");
    std::string base = slash == std::string::npos ? lower : lower.substr(slash + 1);
    // An extension does not free a name: "out\NUL.txt" becomes "nul", and "com1 .txt" becomes
    // "com1" once the blank is dropped.
    base = base.substr(0, base.find('.'));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    static const char* const kNames[] = {"con", "prn", "aux", "nul", "conin$", "conout$"};
    for (const char* name : kNames)
        if (base == name) return true;
    if (base.size() >= 4 && (base.compare(0, 3, "com") == 0 || base.compare(0, 3, "lpt") == 0)) {
        // Exactly one digit may follow, so "com1" is reserved and "com10" is not.
        const std::string number = base.substr(3);
        // 0 to 9, and the superscripts 1, 2 and 3 that Windows takes for digits.
        if (number.size() == 1 && number[0] >= '0' && number[0] <= '9') return true;
        // In UTF-8 these superscripts take two bytes, so they are compared as strings.
        if (number == "\xc2\xb9" || number == "\xc2\xb2" || number == "\xc2\xb3") return true;
    }
    return false;
}

bool ResolveOutputPath(const std::string& path, OutputPath& resolved)
{
    resolved = OutputPath{};
    resolved.path = path;
    if (!path.empty() && (path.back() == '/' || path.back() == '\\')) {
        resolved.refusal = "a name that ends in '" + path.substr(path.size() - 1) + "' names a folder, not a file";
        errno = EISDIR;
        return false;
    }
    // NUL alone is the null device, and asked for as such.
    if (IsReservedDeviceName(path) && Lower(path.substr(path.find_last_of("/\\:") + 1)) != "nul") {
        resolved.refusal = "Windows reserves that name for a device in every folder; choose another name";
        errno = EINVAL;
        return false;
    }
    // Comes before _stat64, so a pipe or device is settled without it.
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

// Closing here reports nothing, so a caller who needs to know that the data was written must call
// Commit.
OutputFile::~OutputFile()
{
    if (stream_) std::fclose(stream_);
}

// After success either stream_ is set or atomic_ holds the output, and Commit tells the two apart
// by stream_ alone.
bool OutputFile::Open(const std::string& path)
{
    if (!ResolveOutputPath(path, resolved_)) return false;
#ifdef _WIN32
    if (resolved_.kind == OutputPath::Kind::Missing || resolved_.kind == OutputPath::Kind::Regular)
        return atomic_.Open(resolved_.path);
    stream_ = std::fopen(resolved_.path.c_str(), "wb");
    return stream_ != nullptr;
#else
    // Passing the open folder and the name keeps the write in the folder the walk ended in, even
    // if the path is renamed.
    if (resolved_.kind == OutputPath::Kind::Missing || resolved_.kind == OutputPath::Kind::Regular)
        return atomic_.Open(resolved_.folder, resolved_.name);
    bool becameRegular = false;
    const int fd = OpenStream(resolved_, becameRegular);
    // The resolved folder is still open, so the file can take the atomic route without a second
    // walk.
    if (becameRegular) {
        resolved_.kind = OutputPath::Kind::Regular;
        return atomic_.Open(resolved_.folder, resolved_.name);
    }
    if (fd < 0) return false;
    // From here on fclose closes the descriptor. If fdopen fails, nobody owns it yet and it is
    // closed by hand, with errno kept.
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
    // ferror also catches a write that failed earlier, which a final flush with nothing left to
    // write would not show.
    const bool flushed = std::fflush(stream_) == 0 && !std::ferror(stream_);
    // Taken before fclose, which may change errno. EIO stands in when errno is 0, so that a
    // failure has a reason.
    const int saved = errno != 0 ? errno : EIO;
    const bool closed = std::fclose(stream_) == 0;
    // fclose frees the stream even when it fails, so the pointer is cleared to keep the destructor
    // from closing it again.
    stream_ = nullptr;
    // The flush failure came first and is the one reported; if only the close failed, errno is
    // left as fclose set it.
    if (!flushed) errno = saved;
    return flushed && closed;
}

}  // namespace ambimint
