#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "SimDriverTest.h"

namespace pixadj::test {

inline std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The camera's state across sessions and processes, with a table of the
// test's own to flash.
class SimDriverState : public SimDriverTest {
protected:
    // A flashed table of this test's own: the end words of four empty
    // sections, and a mark after them that no run writes.
    static void flashOwnTable(LoadedDriver& driver)
    {
        std::vector<uint8_t> table(64, 0);
        table[24] = 0xE0;
        table[60] = 0x5A;
        ASSERT_EQ(driver.write(VENDOR_OP_WRITE_DEFECT_TABLE, 0, table), PTP_RC_OK);
        ASSERT_EQ(driver.simple(VENDOR_OP_FLASH_RAM_CONFIG), PTP_RC_OK);
    }

    // Where the mark of flashOwnTable stands in the state file: after its
    // 16-byte header and area 3's number and size.
    static constexpr std::size_t MARK_IN_STATE_FILE = 16 + 8 + 60;
};

} // namespace pixadj::test
