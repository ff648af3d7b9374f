#include "io/standard_streams.h"

#include <cerrno>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace Orv {

namespace {

#ifdef _WIN32

bool isClosed(int descriptor) {
    return _get_osfhandle(descriptor) == -1;
}

void openOnNullDevice(int descriptor) {
    const int null = _open("NUL", _O_RDWR | _O_BINARY);
    if (null >= 0 && null != descriptor) {
        _dup2(null, descriptor);
        _close(null);
    }
}

#else

bool isClosed(int descriptor) {
    return fcntl(descriptor, F_GETFD) == -1 && errno == EBADF;
}

void openOnNullDevice(int descriptor) {
    // open takes the lowest free descriptor, which is this one when the
    // lower ones are open; dup2 covers the case where they are not.
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0 && null != descriptor) {
        dup2(null, descriptor);
        close(null);
    }
}

#endif

}  // namespace

ClosedStandardStreams openClosedStandardStreams() {
    ClosedStandardStreams closed;
    bool* const flags[] = {&closed.input, &closed.output, &closed.error};
    for (int descriptor = 0; descriptor < 3; ++descriptor) {
        if (isClosed(descriptor)) {
            *flags[descriptor] = true;
            openOnNullDevice(descriptor);
        }
    }
    return closed;
}

}  // namespace Orv
