/*
 * Checks the table of result codes and messages through its two lookups, one that reports an
 * unknown code in a message box and one that quietly returns an empty optional. Sample rows pin
 * the exact texts, a sweep over the code range pins which codes exist, and the module's own result
 * codes are checked to have rows. A recorder object created before a lookup collects the boxes
 * shown while it lives, so a test can tell a silent lookup from one that reported.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string_view>
#include <vector>

#include "platform/ResultCode.h"
#include "support/MessageBoxRecorder.h"
#include "ui/ResultMessages.h"

namespace pixadj {
namespace {

struct Row {
    ResultCode code;
    const char* message;
};

// One or two rows from every group of the table, and every row whose text
// has a quirk that a retyped table would lose.
const Row representativeRows[] = {
    {1, "No Error"},
    {10, "Serial Comm. RAM Read command Error"},
    {36, "Serial Comm. PLX Single Digital Control command Error"},
    {57, "Serial Comm. SUB-MCU RAM Verify Error"},
    {100, "USB Comm. DLL Load Error"},
    {102, "USB Comm. GetDeviceInfo command Error"},
    {103, "USB Comm. OpenSession command Error"},
    {131, "USB Comm. SystemIn command Error"},
    {143, "USB Comm. RAM Config Read command Error"},
    {164, "USB Comm. Clock Meas. command Error"},
    {172, "USB Comm. EEPROM Verify Error"},
    {202, "RISC Version Error"},
    {301, "First Check Sequence state Error"},
    {400, "Main PCB(Printed Circuit Board) check Equipment Pass Error"},
    {406, "MORBAL1 Equipment Pass Error"},
    {411, "FlagCheck Equipment Pass Error(MAIN)"},
    {427, "Shipping Setup Equipment Pass Error(SATSUZO)"},
    {1000, "VARNOK Equipment Error"},
    {8000, "MOBRAL2 Equipment Error"},
    {11007, "God Body Error"},
    {11008, "Not God Body Error"},
    {15007, "Different Camera ID"},
    {15102, "Cannot Open File"},
    {17003, "Defect Double Data  Error"},
    {17005, "Defect 3*3 Area Data Error"},
    {17008, "Get PC Memory Error"},
    {18002, "Defect Dark Count Over Error"},
    {20000, "Shipping Setup Equipment Error"},
};

TEST(ResultMessages, RepresentativeRowsLetterForLetter)
{
    test::MessageBoxRecorder boxes;
    for (const Row& row : representativeRows) {
        SCOPED_TRACE(row.code);
        EXPECT_EQ(resultMessage(row.code), row.message);
        // Comparing an optional with a plain text is false when the optional is empty, so a lost
        // row fails here as well as a changed one.
        EXPECT_EQ(findResultMessage(row.code), row.message);
    }
    // Both lookups stay silent for known codes. The recorder spans the whole loop, so one stray
    // box for any row fails the test.
    EXPECT_TRUE(boxes.shown.empty());
}

// The table holds exactly the codes of its groups: 203 rows, none missing,
// none extra.
TEST(ResultMessages, TableHoldsExactlyTheCodesOfItsGroups)
{
    struct Range {
        ResultCode first;
        ResultCode last;
    };
    // Both ends are inclusive. These ranges hold 1 + 48 + 73 + 3 + 2 + 28 + 8 + 7 + 3 + 8 + 2 =
    // 183 codes, and the twenty multiples of 1000 below bring the total to 203.
    const Range groups[] = {
        {1, 1},         {10, 57},       {100, 172},     {200, 202},     {300, 301},     {400, 427},
        {11003, 11010}, {15001, 15007}, {15100, 15102}, {17001, 17008}, {18001, 18002},
    };
    auto expected = [&](ResultCode code) {
        // Covers 1000, 2000 and so on up to 20000. None of them lies in a range above, so no code
        // is counted twice.
        if (code >= 1000 && code <= 20000 && code % 1000 == 0)
            return true;
        for (const Range& group : groups) {
            if (code >= group.first && code <= group.last)
                return true;
        }
        return false;
    };
    std::size_t found = 0;
    // Starts below the first code and ends past the last, so rows added just outside either end
    // are noticed too.
    for (ResultCode code = -2; code <= 20002; ++code) {
        bool present = findResultMessage(code).has_value();
        EXPECT_EQ(present, expected(code)) << code;
        found += present;
    }
    EXPECT_EQ(found, 203u);
    EXPECT_EQ(resultMessageCount(), 203u);
}

// A run never ends with a code the operator cannot read: each code the
// module returns has its row, and the window closed before its run has none.
TEST(ResultMessages, EveryCodeTheModuleReturnsHasItsRow)
{
    for (ResultCode code : MODULE_RESULT_CODES) {
        SCOPED_TRACE(code);
        const std::optional<std::string_view> message = findResultMessage(code);
        // Must be an ASSERT, because the next check dereferences the optional.
        ASSERT_TRUE(message.has_value());
        EXPECT_FALSE(message->empty());
    }
    EXPECT_FALSE(findResultMessage(RESULT_NOT_RUN).has_value());
}

TEST(ResultMessages, CodeOutsideTheTableShowsTheBoxOnceAndGivesAnEmptyMessage)
{
    // Apart from zero and a negative code, these sit at gaps: 99 before 100, 173 after 172, 11001
    // between 11000 and 11003, 20001 after 20000.
    const ResultCode unknownCodes[] = {99, 0, -1, 173, 11001, 20001};
    for (ResultCode code : unknownCodes) {
        SCOPED_TRACE(code);
        // A fresh recorder for each code makes the expected size 1 mean this code's box alone.
        test::MessageBoxRecorder boxes;
        EXPECT_EQ(resultMessage(code), "");
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, "Error Code = " + std::to_string(code) + "   Not Supported.");
        EXPECT_EQ(boxes.shown[0].icon, MessageIcon::Stop);
        EXPECT_FALSE(findResultMessage(code).has_value());
    }
}

} // namespace
} // namespace pixadj
