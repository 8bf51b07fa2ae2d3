// The fuzz target over the PE version reader: any bytes must give a version or an error, never a read
// outside them, a crash or a hang. Seeds: seeds-pe/ (a small generated image with a version resource).
#include "platform/CPeVersion.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    // A copy of exactly nSize bytes on the heap, so AddressSanitizer sees any read past the end.
    const std::string bytes(reinterpret_cast<const char*>(pData), nSize);
    zu::CPeFileVersion ver;
    std::string sError;
    if (zu::ReadPeVersion(bytes, ver, sError)) {
        (void)ver.Text();
    }
    return 0;
}
