// A harness that never returns, as a reader caught in an endless loop would not: the test of
// the replay's per-input time limit runs it (tools/fuzz/fuzz.cmake).

#include <cstddef>
#include <cstdint>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t*, size_t)
{
    for (;;)
        pause();
}
