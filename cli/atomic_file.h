// A file that replaces its destination whole or not at all: written under a
// temporary name in the destination's folder, flushed to disk, and renamed
// over the destination only when Commit is called.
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

    // Creates the temporary file beside `destination`. False with errno set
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
    std::string destination_;
    std::string temporary_;
    std::FILE* file_ = nullptr;
};

// Removes the temporary file of the AtomicFile open at the time, from a
// signal handler: only async-signal-safe calls.
void RemoveOpenTemporaryFile();

} // namespace ambimint
