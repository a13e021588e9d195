// A file that replaces its destination whole or not at all: written in the
// destination's folder as a file without a name where the file system can
// make one (O_TMPFILE), else under a temporary name, flushed to disk, and
// put in place only when Commit is called. The destination is taken as
// given: symbolic links are the caller's (cli/output_target.h).
//
// Where a temporary name is needed it is ".NAME.ambimint.XXXXXX", held
// locked while the file is written; one left by a process killed with -9 is
// removed by the next AtomicFile that needs a temporary name in that folder
// (only files of the same user, and only unlocked ones).
#pragma once

#include <cstdio>
#include <string>

namespace ambimint {

class AtomicFile {
public:
    AtomicFile() = default;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();  // abandons what Commit did not finish

    // Creates the new file beside `destination`. False with errno set
    // (for a folder that cannot be written, for one).
    bool Open(const std::string& destination);
#ifndef _WIN32
    // The same for the file `name` in the open folder `folder` (a
    // descriptor, O_PATH will do, which is duplicated): every step is
    // taken relative to that folder, whatever its path becomes meanwhile.
    bool Open(int folder, const std::string& name);
#endif
    std::FILE* file() const { return file_; }

    // Flush to disk, close, then put in place. False with errno set; the
    // destination is then as it was and the temporary file is gone. A
    // replaced file keeps its mode, and its owner and group where the
    // process may set them; where it may not, the new file is the
    // process's and the set-user and set-group bits are dropped.
    bool Commit();
    // Closes and removes the temporary file; the destination stays untouched.
    void Abandon();

    // The temporary name (in the destination's folder), while there is one.
    const std::string& temporaryPath() const { return temporary_; }

private:
#ifdef _WIN32
    std::string destination_;
    std::string temporary_;  // the temporary path, while there is one
#else
    bool LinkInPlace(int& error);
    bool OpenNamed();

    int folder_ = -1;        // the destination's folder, held open
    std::string name_;       // the destination's name in it
    std::string temporary_;  // the temporary name in it, while there is one
    bool anonymous_ = false;
#endif
    bool existed_ = false;
    std::FILE* file_ = nullptr;
};

// Removes the temporary file of the AtomicFile open at the time, from a
// signal handler: only async-signal-safe calls.
void RemoveOpenTemporaryFile();

}  // namespace ambimint
