// Where -o writes. A regular file, or one not there yet, is replaced whole
// when the run completes (AtomicFile); anything else (a device, a FIFO, a
// socket, a terminal, one of the process's own descriptors such as
// /dev/stdout) is written in place as a stream: never replaced, never
// truncated, so an output its opener asked to append to is appended to.
#pragma once

#include <cstdio>
#include <string>

#include "cli/atomic_file.h"

namespace ambimint {

// What a path names once its symbolic links are followed.
struct OutputPath {
    enum class Kind { Missing, Regular, Stream, Descriptor };
    OutputPath() = default;
    OutputPath(const OutputPath&) = delete;
    OutputPath& operator=(const OutputPath&) = delete;
    OutputPath(OutputPath&& other) noexcept;
    OutputPath& operator=(OutputPath&& other) noexcept;
    ~OutputPath();

    Kind kind = Kind::Missing;
    std::string path;     // the final target as text, for messages
    int descriptor = -1;  // for Descriptor: /dev/stdout is 1
    // The folder the walk ended in, held open (O_PATH), and the last name
    // in it: every later step is taken relative to this folder, so that no
    // one can swap a folder of the path for a link once it has been walked.
    int folder = -1;
    std::string name;
    // A link that another user put in a sticky, world-writable folder, not
    // owned by the folder's owner either: not followed, as the kernel's
    // protected_symlinks would not (errno EACCES).
    bool refusedLink = false;
    std::string refusedLinkPath;
    // Why a path that names something is not written, where errno alone
    // would mislead: a name ending in "/", a reserved device name, a file
    // another process holds open. Empty otherwise.
    std::string refusal;
};

// The most links followed in one path, as the kernel allows in one lookup.
inline constexpr int kMaxOutputLinks = 40;

// Follows `path` component by component, each opened relative to the one
// before without following links, and each link checked before it is
// followed. False with errno set (ELOOP, ENOTDIR, ENOENT for a missing
// folder, EISDIR, EACCES for a refused link, and `refusal` for the rest).
//   "out.csv" (absent)          -> Missing, "<cwd>/out.csv"
//   "/dev/stdout"               -> Descriptor 1
//   "link" -> "data/out.csv"    -> Regular, ".../data/out.csv"
//   "/tmp/planted" (by another) -> false, refusedLink
//   "new/"                      -> false, refusal (a folder's name)
bool ResolveOutputPath(const std::string& path, OutputPath& resolved);

#ifdef _WIN32
// "AUX", "com1", "Aux.csv", "LPT9.txt": names that Windows takes for a
// device in every folder. "NUL" alone is allowed: the user asks for nothing.
bool IsReservedDeviceName(const std::string& path);
#endif

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();  // an uncommitted replacement is abandoned

    // False with errno set; `resolved()` then says whether a link was refused.
    bool Open(const std::string& path);
    std::FILE* file() const { return stream_ ? stream_ : atomic_.file(); }
    const OutputPath& resolved() const { return resolved_; }
    // The run completed: the replacement put in place, or the stream
    // flushed. False with errno set.
    bool Commit();

private:
    OutputPath resolved_;
    AtomicFile atomic_;
    std::FILE* stream_ = nullptr;
};

}  // namespace ambimint
