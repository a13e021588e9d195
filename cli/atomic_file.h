// A file that replaces its destination whole or not at all: written in the
// destination's folder as a file without a name where the file system can
// make one (O_TMPFILE), else under a temporary name, flushed to disk, and
// put in place only when Commit is called. The destination is taken as
// given: symbolic links are the caller's (cli/output_target.h).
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
    std::FILE* file() const { return file_; }

    // Flush to disk, close, then ReplaceFile (cli/platform.h). False with errno set; the
    // destination is then as it was and the temporary file is gone.
    bool Commit();
    // Closes and removes the temporary file; the destination stays untouched.
    void Abandon();

    const std::string& temporaryPath() const { return temporary_; }

private:
    bool LinkInPlace(int& error);

    std::string destination_;
    std::string folder_;     // with its final "/", or empty for the working folder
    std::string pattern_;    // ".name.XXXXXX" beside the destination
    std::string temporary_;  // the temporary name, while there is one
    bool existed_ = false;
    bool anonymous_ = false;
    std::FILE* file_ = nullptr;
};

// Removes the temporary file of the AtomicFile open at the time, from a
// signal handler: only async-signal-safe calls.
void RemoveOpenTemporaryFile();

} // namespace ambimint
