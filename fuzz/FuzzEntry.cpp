// The libFuzzer entry of one target; the build names the harness in SOLVENDA_FUZZ_HARNESS.
#include "harness/FuzzHarness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return solvenda::fuzz::SOLVENDA_FUZZ_HARNESS(data, size);
}
