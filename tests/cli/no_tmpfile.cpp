// Preloaded into ambimint-convert by the tests: a system whose file system
// cannot make files without a name, as O_TMPFILE reports there
// (EOPNOTSUPP), so that -o takes its named temporary file.
#include <cerrno>
#include <cstdarg>
#include <dlfcn.h>
#include <fcntl.h>

namespace {

template <typename F>
F Next(const char* name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

bool Anonymous(int flags) { return (flags & O_TMPFILE) == O_TMPFILE; }

mode_t ModeOf(int flags, va_list args)
{
    return (flags & O_CREAT) || Anonymous(flags) ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

extern "C" {

#define AMBIMINT_OPEN(name)                                                                                            \
    int name(const char* path, int flags, ...)                                                                         \
    {                                                                                                                  \
        va_list args;                                                                                                  \
        va_start(args, flags);                                                                                         \
        const mode_t mode = ModeOf(flags, args);                                                                       \
        va_end(args);                                                                                                  \
        if (Anonymous(flags)) {                                                                                        \
            errno = EOPNOTSUPP;                                                                                        \
            return -1;                                                                                                 \
        }                                                                                                              \
        return Next<int (*)(const char*, int, ...)>(#name)(path, flags, mode);                                         \
    }
#define AMBIMINT_OPENAT(name)                                                                                          \
    int name(int folder, const char* path, int flags, ...)                                                             \
    {                                                                                                                  \
        va_list args;                                                                                                  \
        va_start(args, flags);                                                                                         \
        const mode_t mode = ModeOf(flags, args);                                                                       \
        va_end(args);                                                                                                  \
        if (Anonymous(flags)) {                                                                                        \
            errno = EOPNOTSUPP;                                                                                        \
            return -1;                                                                                                 \
        }                                                                                                              \
        return Next<int (*)(int, const char*, int, ...)>(#name)(folder, path, flags, mode);                            \
    }

AMBIMINT_OPEN(open)
AMBIMINT_OPEN(open64)
AMBIMINT_OPENAT(openat)
AMBIMINT_OPENAT(openat64)

}  // extern "C"
