// The universal data table's block, as it comes from the clipboard or a drop: any bytes are read
// whole or refused whole; a block that was read writes back to one that reads the same.
#include "CFEDataObject.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> block(data, data + size);
    CFEDataObject object;
    if (!object.ReadFromGlobal(block.data(), block.size())) return 0;
    const std::vector<std::uint8_t> again = object.WriteToGlobal();
    CFEDataObject copy;
    if (!copy.ReadFromGlobal(again.data(), again.size())) std::abort();
    if (copy.WriteToGlobal() != again) std::abort();
    return 0;
}
