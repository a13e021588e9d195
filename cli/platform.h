// What the batch tool needs from the operating system beyond standard C++:
// raw standard streams, file identity, flushing to disk and replacing a file
// by another.
#pragma once

#include <cstdio>
#include <string>

namespace ambimint {

// Makes the standard streams carry bytes unchanged and makes a closed output
// pipe an error status rather than the end of the process. On Windows this
// switches stdin, stdout and stderr to binary mode: text mode would add a
// "\r" to every line written and end the input at the first 0x1A byte.
// Elsewhere it ignores SIGPIPE. Call once, before the first read or write.
void PrepareStandardStreams();

// True when the process started without a standard input (descriptor 0
// closed, or no input handle on Windows). Ask before opening any file: on
// POSIX systems the first file opened would take descriptor 0.
bool StandardInputClosed();

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null, so
// that no file the program opens later takes its number (a closed standard
// error would otherwise be an output file, and --progress would write into
// it). Remembers which were closed: a closed output is still reported as
// one. Call first thing; a no-op on Windows.
void OpenClosedStandardDescriptors();
// Whether descriptor `fd` (0, 1 or 2) was closed before
// OpenClosedStandardDescriptors opened it.
bool StandardDescriptorWasClosed(int fd);

// True when `path` names the very file open as `file`, under whatever name:
// another spelling, a link, or (on Windows) another case. False when either
// cannot be looked at.
//   IsSameFile(fopen("a.csv"), "./a.csv") -> true
//   IsSameFile(fopen("a.csv"), "b.csv")   -> false
//   IsSameFile(stdin from a pipe, "a.csv") -> false
bool IsSameFile(std::FILE* file, const std::string& path);

// Creates a new file named `pattern` with its last six characters, which
// must be "XXXXXX", replaced to make a name no file has yet, and opens it
// for writing bytes. `pattern` receives the name. The file can be removed
// while it is open (on Windows too), as a signal handler may have to.
// nullptr with errno set:
//   "out/.a.csv.XXXXXX" -> "out/.a.csv.q3ZtB1", open
//   "out/.a.csv"        -> nullptr, errno EINVAL
std::FILE* CreateTemporaryFile(std::string& pattern);

// Flushes `file` and waits until the system has written it to the disk.
// False with errno set.
bool FlushToDisk(std::FILE* file);

// Moves `from` over `to` in one step, replacing `to` if it exists, so that a
// reader sees the old file or the new one, never a part. Both are UTF-8
// paths on the same volume. False with errno set when it fails:
//   ReplaceFile("out.tsv.tmp", "out.tsv")  -> true; out.tsv.tmp is gone
//   ReplaceFile("missing", "out.tsv")      -> false, errno ENOENT
bool ReplaceFile(const std::string& from, const std::string& to);

}  // namespace ambimint
