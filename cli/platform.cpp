#include "platform.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
// windows.h names its own ReplaceFile as a macro.
#undef ReplaceFile
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ambimint {

#ifdef _WIN32
namespace {

std::wstring Widen(const std::string& utf8)
{
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                                      nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

int ErrnoFromWindows(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_NO_UNICODE_TRANSLATION: return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    default: return EIO;
    }
}

// The volume and the file's number on it: the identity of an open file.
bool IdentityOf(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info)
{
    return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK &&
           GetFileInformationByHandle(handle, &info);
}

}  // namespace

void OpenClosedStandardDescriptors() {}

bool StandardDescriptorWasClosed(int) { return false; }

bool StandardInputClosed()
{
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    return input == nullptr || input == INVALID_HANDLE_VALUE;
}

bool IsSameFile(std::FILE* file, const std::string& path)
{
    BY_HANDLE_FILE_INFORMATION open{}, named{};
    if (!IdentityOf(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))), open)) return false;
    const std::wstring widePath = Widen(path);
    if (widePath.empty()) return false;
    // No access asked: this opens even a file that another program holds.
    const HANDLE handle = CreateFileW(widePath.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    const bool known = IdentityOf(handle, named);
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    return known && open.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
           open.nFileIndexHigh == named.nFileIndexHigh && open.nFileIndexLow == named.nFileIndexLow;
}

bool FlushToDisk(std::FILE* file) { return std::fflush(file) == 0 && _commit(_fileno(file)) == 0; }

std::FILE* CreateTemporaryFile(std::string& pattern)
{
    const size_t at = pattern.size() >= 6 ? pattern.size() - 6 : 0;
    if (pattern.size() < 6 || pattern.compare(at, 6, "XXXXXX") != 0) {
        errno = EINVAL;
        return nullptr;
    }
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // Names need not be unguessable, only new: CREATE_NEW refuses a taken one.
    uint64_t state = GetTickCount64() ^ (static_cast<uint64_t>(GetCurrentProcessId()) << 32);
    for (int attempt = 0; attempt < 100; ++attempt) {
        state += 0x9E3779B97F4A7C15ULL;
        uint64_t bits = (state ^ (state >> 31)) * 0xBF58476D1CE4E5B9ULL;
        for (size_t i = at; i < pattern.size(); ++i, bits /= 62) pattern[i] = kLetters[bits % 62];
        const std::wstring wide = Widen(pattern);
        if (wide.empty()) {
            errno = ENOENT;
            return nullptr;
        }
        // FILE_SHARE_DELETE: removing the name while the file is open succeeds.
        const HANDLE handle = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = GetLastError();
            if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) continue;
            errno = ErrnoFromWindows(error);
            return nullptr;
        }
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
        std::FILE* file = fd >= 0 ? _fdopen(fd, "wb") : nullptr;
        if (file) return file;
        const int saved = errno != 0 ? errno : EMFILE;
        if (fd >= 0)
            _close(fd);
        else
            CloseHandle(handle);
        DeleteFileW(wide.c_str());
        errno = saved;
        return nullptr;
    }
    errno = EEXIST;
    return nullptr;
}

void PrepareStandardStreams()
{
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

bool ReplaceFile(const std::string& from, const std::string& to)
{
    const std::wstring wideFrom = Widen(from), wideTo = Widen(to);
    if (wideFrom.empty() || wideTo.empty()) {
        errno = ENOENT;
        return false;
    }
    // WRITE_THROUGH: the call returns only once the move is on the disk.
    if (MoveFileExW(wideFrom.c_str(), wideTo.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    errno = ErrnoFromWindows(GetLastError());
    return false;
}

#else

namespace {
unsigned gClosedAtStart = 0;  // bit n: descriptor n

bool IsClosed(int fd) { return fcntl(fd, F_GETFD) == -1 && errno == EBADF; }
}  // namespace

bool StandardInputClosed() { return StandardDescriptorWasClosed(STDIN_FILENO) || IsClosed(STDIN_FILENO); }

void OpenClosedStandardDescriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (!IsClosed(fd)) continue;
        gClosedAtStart |= 1u << fd;
        // The lowest free number: this very one, as the ones below are open.
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) close(opened);
    }
}

bool StandardDescriptorWasClosed(int fd) { return fd >= 0 && fd <= 2 && (gClosedAtStart >> fd & 1u) != 0; }

bool IsSameFile(std::FILE* file, const std::string& path)
{
    struct stat open, named;
    return fstat(fileno(file), &open) == 0 && stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

bool FlushToDisk(std::FILE* file) { return std::fflush(file) == 0 && fsync(fileno(file)) == 0; }

std::FILE* CreateTemporaryFile(std::string& pattern)
{
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return nullptr;
    std::FILE* file = fdopen(fd, "wb");
    if (!file) {
        const int saved = errno;
        close(fd);
        unlink(pattern.c_str());
        errno = saved;
    }
    return file;
}

void PrepareStandardStreams() { std::signal(SIGPIPE, SIG_IGN); }

bool ReplaceFile(const std::string& from, const std::string& to)
{
    if (std::rename(from.c_str(), to.c_str()) != 0) return false;
    // The new name on disk too; a folder that cannot be synced changes nothing.
    const size_t slash = to.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : to.substr(0, slash);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
    return true;
}

#endif

}  // namespace ambimint
