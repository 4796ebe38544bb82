// Linked into every Windows test program: standard output and error in binary mode, so that lines
// end with "\n" alone, as ctest's listing of the tests expects (the C runtime's text mode would
// write "\r\n").
#include <fcntl.h>
#include <io.h>

#include <cstdio>

namespace {

const bool binaryOutput = [] {
    ::_setmode(::_fileno(stdout), _O_BINARY);
    ::_setmode(::_fileno(stderr), _O_BINARY);
    return true;
}();

}  // namespace
