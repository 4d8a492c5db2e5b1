/*
 * Maps large blocks, writes them full and gives them back, and checks the rounding of sizes that
 * mapping and unmapping rely on.
 */
#include "VTLargeBlocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include <unistd.h>

TEST(VTLargeBlocks, ABlockStartsOnAHugePageAndHoldsWhatIsWritten)
{
    const auto page = size_t(sysconf(_SC_PAGESIZE));
    for (const bool populate : {false, true}) {
        // With pages of 4096 bytes the 5 extra bytes become one whole page, so the block ends a
        // page past its third huge page.
        const size_t length = VTLargeBlocks::pageRounded(3 * VTLargeBlocks::HugePageSize + 5);
        char* block = VTLargeBlocks::map(length, populate);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % VTLargeBlocks::HugePageSize, 0U);
        // Touches the whole length, so a mapping shorter than asked for would crash here.
        std::memset(block, 0x5a, length);
        EXPECT_EQ(block[0], 0x5a);
        EXPECT_EQ(block[length - 1], 0x5a);
        // Given back in two parts, as a block that shrinks is.
        VTLargeBlocks::unmap(block + length - page, page);
        VTLargeBlocks::unmap(block, length - page);
    }
    VTLargeBlocks::unmap(nullptr, page); // nothing to give back
}

TEST(VTLargeBlocks, SizesAreRoundedUpToWholePages)
{
    const auto page = size_t(sysconf(_SC_PAGESIZE));
    const struct
    {
        size_t size;
        size_t rounded;
    } cases[] = {{0, 0}, {1, page}, {page - 1, page}, {page, page}, {page + 1, 2 * page}};
    // With pages of 4096 bytes, 4095 gives 4096 and 4097 gives 8192, while 0 stays 0.
    for (const auto& c : cases)
        EXPECT_EQ(VTLargeBlocks::pageRounded(c.size), c.rounded) << c.size;
}
