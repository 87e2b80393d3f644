// A second process for the single-instance tests. Built from the platform source alone, so
// that it starts in a millisecond and races the test on equal terms.
//
//   once NAME    try the mark; exit 0 held, 1 taken elsewhere, 2 unavailable
//   hold NAME    try the mark, write H, T or U, keep it until standard input closes
//   idle         write R, then wait until standard input closes (holds nothing)
//   rounds NAME  per round: read one start byte from the start signal (descriptor 3; on
//                Windows the inherited handle named by a third argument), try the mark, write
//                H, T or U, read one byte from standard input, let go, write K; until it closes
#include "platform/single_instance.h"

#include "start_signal.h"

#include <cerrno>
#include <cstring>
#include <optional>

#include <unistd.h>

namespace {

char Code(skysail::SingleInstanceMark::State state)
{
    switch (state) {
    case skysail::SingleInstanceMark::State::Held:
        return 'H';
    case skysail::SingleInstanceMark::State::TakenElsewhere:
        return 'T';
    case skysail::SingleInstanceMark::State::Unavailable:
        break;
    }
    return 'U';
}

bool ReadByte(int fd)
{
    char byte = 0;
    ssize_t got = 0;
    do {
        got = read(fd, &byte, 1);
    } while (got < 0 && errno == EINTR);
    return got == 1;
}

bool WriteByte(char byte)
{
    return write(STDOUT_FILENO, &byte, 1) == 1;
}

void WaitForInputEnd()
{
    while (ReadByte(STDIN_FILENO)) { }
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc == 2 && std::strcmp(argv[1], "idle") == 0) {
        WriteByte('R');
        WaitForInputEnd();
        return 0;
    }
    if (argc < 3)
        return 3;
    const char* mode = argv[1];
    const char* name = argv[2];
    if (std::strcmp(mode, "once") == 0) {
        switch (skysail::SingleInstanceMark(name).GetState()) {
        case skysail::SingleInstanceMark::State::Held:
            return 0;
        case skysail::SingleInstanceMark::State::TakenElsewhere:
            return 1;
        case skysail::SingleInstanceMark::State::Unavailable:
            return 2;
        }
    }
    if (std::strcmp(mode, "hold") == 0) {
        const skysail::SingleInstanceMark mark(name);
        WriteByte(Code(mark.GetState()));
        WaitForInputEnd();
        return 0;
    }
    if (std::strcmp(mode, "rounds") == 0) {
        const int start = StartSignalDescriptor(argc, argv);
        if (start < 0)
            return 3;
        while (ReadByte(start)) {
            std::optional<skysail::SingleInstanceMark> mark;
            mark.emplace(name);
            if (!WriteByte(Code(mark->GetState())) || !ReadByte(STDIN_FILENO))
                return 4;
            mark.reset();
            if (!WriteByte('K'))
                return 4;
        }
        return 0;
    }
    return 3;
}
