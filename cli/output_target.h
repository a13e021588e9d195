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
    Kind kind = Kind::Missing;
    std::string path;     // the final target: for Missing and Regular the file to replace
    int descriptor = -1;  // for Descriptor: /dev/stdout is 1
    // A link that another user put in a sticky, world-writable folder, not
    // owned by the folder's owner either: not followed, as the kernel's
    // protected_symlinks would not (errno EACCES).
    bool refusedLink = false;
    std::string refusedLinkPath;
};

// Follows `path` component by component. False with errno set (ELOOP,
// ENOTDIR, ENOENT for a missing folder, EISDIR, EACCES for a refused link).
//   "out.csv" (absent)          -> Missing, "<cwd>/out.csv"
//   "/dev/stdout"               -> Descriptor 1
//   "link" -> "data/out.csv"    -> Regular, ".../data/out.csv"
//   "/tmp/planted" (by another) -> false, refusedLink
bool ResolveOutputPath(const std::string& path, OutputPath& resolved);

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

} // namespace ambimint
