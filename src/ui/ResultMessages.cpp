/*
 * Maps a numeric result code to its fixed English text by binary search in a table built at
 * compile time. findResultMessage does the search and has no side effect; resultMessage calls it
 * and adds a message box when the code has no text. The search relies on the rows being in
 * strictly ascending order of code, which rowsSorted checks during the build. Nothing here changes
 * at run time, so the functions can be called in any order and need no setup.
 */
#include "ui/ResultMessages.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "platform/MessageBox.h"

namespace pixadj {

namespace {

// A plain aggregate of constant values, so that the whole table can be constexpr and rowsSorted
// can read it during compilation. A member that needs run-time construction would take that check
// away.
struct ResultMessageRow {
    // The search key: unique, and larger than the code of the row before. Gaps are allowed, as
    // between 57 and 100.
    ResultCode code;
    // A string literal, which lives as long as the program, so views of it can be handed out
    // without a copy. It must be neither null, since a string_view is made from it, nor empty,
    // since resultMessage takes an empty text as a code that was not found.
    const char* message;
};

// Sorted by code; every message letter for letter as the line's stations
// show it.
constexpr ResultMessageRow resultMessageRows[] = {
    {1, "No Error"},
    {10, "Serial Comm. RAM Read command Error"},
    {11, "Serial Comm. RAM Write command Error"},
    {12, "Serial Comm. EEPROM Read command Error"},
    {13, "Serial Comm. EEPROM Write command Error"},
    {14, "Serial Comm. RAM-EEPROM Trans command Error"},
    {15, "Serial Comm. EEPROM-RAM Trans command Error"},
    {16, "Serial Comm. A/D Convert command Error"},
    {17, "Serial Comm. LCD Driver comm. command Error"},
    {18, "Serial Comm. Subroutine ID Call command Error"},
    {19, "Serial Comm. Release command Error"},
    {20, "Serial Comm. AF CCD Charge command Error"},
    {21, "Serial Comm. Lens comm. command Error"},
    {22, "Serial Comm. PLX comm. command Error"},
    {23, "Serial Comm. Error Recovery command Error"},
    {24, "Serial Comm. Mirror Up command Error"},
    {25, "Serial Comm. Shutter Open command Error"},
    {26, "Serial Comm. Shutter Close command Error"},
    {27, "Serial Comm. Mirror Down command Error"},
    {28, "Serial Comm. Lens Inspection command Error"},
    {29, "Serial Comm. STB Lens Set command Error"},
    {30, "Serial Comm. EEPROM CheckSum command Error"},
    {31, "Serial Comm. Lens RAM Read command Error"},
    {32, "Serial Comm. Lens RAM Write command Error"},
    {33, "Serial Comm. PLX Charge command Error"},
    {34, "Serial Comm. PLX IC Set command Error"},
    {35, "Serial Comm. Battery Check command Error"},
    {36, "Serial Comm. PLX Single Digital Control command Error"},
    {37, "Serial Comm. PLX GV Set Flash command Error"},
    {38, "Serial Comm. PLX Get Voltage command Error"},
    {39, "Serial Comm. Super Impose Control command Error"},
    {40, "Serial Comm. AF Lamp Control command Error"},
    {41, "Serial Comm. Buzzer Control command Error"},
    {42, "Serial Comm. SUB-MCU RAM Read command Error"},
    {43, "Serial Comm. SUB-MCU RAM Write command Error"},
    {44, "Serial Comm. SUB-MCU Subroutine Call command Error"},
    {45, "Serial Comm. SUB-MCU RAM-EEPROM Trans command Error"},
    {46, "Serial Comm. SUB-MCU EEPROM-RAM Trans command Error"},
    {47, "Serial Comm. SUB-MCU CheckSum command Error"},
    {48, "Serial Comm. SUB-MCU FG Comm. command Error"},
    {49, "Serial Comm. Inspect In command Error"},
    {50, "Serial Comm. Inspect Out command Error"},
    {51, "Serial Comm. Change Baudrate command Error"},
    {52, "Serial Comm. Get Camera ID command Error"},
    {53, "Serial Comm. Firm Rewrite Info command Error"},
    {54, "Serial Comm. Firm Rewrite Trans command Error"},
    {55, "Serial Comm. MAIN-MCU RAM Verify Error"},
    {56, "Serial Comm. EEPROM Verify Error"},
    {57, "Serial Comm. SUB-MCU RAM Verify Error"},
    {100, "USB Comm. DLL Load Error"},
    {101, "USB Comm. Camera Not Found"},
    {102, "USB Comm. GetDeviceInfo command Error"},
    {103, "USB Comm. OpenSession command Error"},
    {104, "USB Comm. CloseSession command Error"},
    {105, "USB Comm. GetStorageIDs command Error"},
    {106, "USB Comm. GetStorageInfo command Error"},
    {107, "USB Comm. GetNumObjects command Error"},
    {108, "USB Comm. GetObjectHandles command Error"},
    {109, "USB Comm. GetObjectInfo command Error"},
    {110, "USB Comm. GetObject command Error"},
    {111, "USB Comm. GetThumb command Error"},
    {112, "USB Comm. DeleteObject command Error"},
    {113, "USB Comm. SendObjectInfo command Error"},
    {114, "USB Comm. SendObject command Error"},
    {115, "USB Comm. InitialCapture command Error"},
    {116, "USB Comm. FormatStore command Error"},
    {117, "USB Comm. GetDeviceProdDesc command Error"},
    {118, "USB Comm. GetDevicePropValue command Error"},
    {119, "USB Comm. SetDevicePropValue command Error"},
    {120, "USB Comm. GetPartialObject command Error"},
    {121, "USB Comm. InitialCaptureRecInSdram command Error"},
    {122, "USB Comm. AfDrive command Error"},
    {123, "USB Comm. ChangeCameraMode command Error"},
    {124, "USB Comm. DeleteImageInSdram command Error"},
    {125, "USB Comm. GetLargeThumb command Error"},
    {126, "USB Comm. GetLUT command Error"},
    {127, "USB Comm. SetLUT command Error"},
    {128, "USB Comm. GetEvent command Error"},
    {129, "USB Comm. DeviceReady command Error"},
    {130, "USB Comm. SetPreWbData command Error"},
    {131, "USB Comm. SystemIn command Error"},
    {132, "USB Comm. SystemOut command Error"},
    {133, "USB Comm. Risc Version Read command Error"},
    {134, "USB Comm. Defect Pixel Write command Error"},
    {135, "USB Comm. Defect Pixel Read command Error"},
    {136, "USB Comm. Defect Pixel to Flash Update command Error"},
    {137, "USB Comm. DFE Register Write command Error"},
    {138, "USB Comm. DFE Register Read command Error"},
    {139, "USB Comm. DFE-EEPROM Write command Error"},
    {140, "USB Comm. DFE-EEPROM Read command Error"},
    {141, "USB Comm. CCD AFE Write command Error"},
    {142, "USB Comm. RAM Config Write command Error"},
    {143, "USB Comm. RAM Config Read command Error"},
    {144, "USB Comm. RAM Config Default Set command Error"},
    {145, "USB Comm. RAM Config to Flash Update command Error"},
    {146, "USB Comm. SystemFix data Write command Error"},
    {147, "USB Comm. SystemFix data Read command Error"},
    {148, "USB Comm. SystemFix data to Flash Update command Error"},
    {149, "USB Comm. CCD Power ON command Error"},
    {150, "USB Comm. CCD Power OFF command Error"},
    {151, "USB Comm. CCD adjust data Read command Error"},
    {152, "USB Comm. Video ON command Error"},
    {153, "USB Comm. Video OFF command Error"},
    {154, "USB Comm. Video NTSC Set command Error"},
    {155, "USB Comm. Video PAL Set command Error"},
    {156, "USB Comm. Video Test Pattern command Error"},
    {157, "USB Comm. Menu Reset command Error"},
    {158, "USB Comm. RAW OB Set command Error"},
    {159, "USB Comm. Viewer Mode Set command Error"},
    {160, "USB Comm. Language Set command Error"},
    {161, "USB Comm. CF-LED Check command Error"},
    {162, "USB Comm. TFT SW Check command Error"},
    {163, "USB Comm. SDRAM Check command Error"},
    {164, "USB Comm. Clock Meas. command Error"},
    {165, "USB Comm. Clock Adjust command Error"},
    {166, "USB Comm. MCU data read command Error"},
    {167, "USB Comm. MCU Send command Error"},
    {168, "USB Comm. MCU Receive command Error"},
    {169, "USB Comm. Set Proc command Error"},
    {170, "USB Comm. Release command Error"},
    {171, "USB Comm. Rs232c command Error"},
    {172, "USB Comm. EEPROM Verify Error"},
    {200, "MAIN-MCU Version Error"},
    {201, "SUB-MCU Version Error"},
    {202, "RISC Version Error"},
    {300, "First Check CheckSum Error"},
    {301, "First Check Sequence state Error"},
    {400, "Main PCB(Printed Circuit Board) check Equipment Pass Error"},
    {401, "VARNOK1 Equipment Pass Error"},
    {402, "TELSIK0 Equipment Pass Error"},
    {403, "TELSIK1 Equipment Pass Error"},
    {404, "TELSIK2 Equipment Pass Error"},
    {405, "TELSIK3 Equipment Pass Error"},
    {406, "MORBAL1 Equipment Pass Error"},
    {407, "MORBAL2 Equipment Pass Error"},
    {408, "MORBAL3 Equipment Pass Error"},
    {409, "TELSIK4 Equipment Pass Error"},
    {410, "CCD BackFocus Equipment Pass Error"},
    {411, "FlagCheck Equipment Pass Error(MAIN)"},
    {412, "Shipping Setup Equipment Pass Error(MAIN)"},
    {413, "DG check1 Equipment Pass Error"},
    {414, "DG check2 Equipment Pass Error"},
    {415, "PICK1 Equipment Pass Error"},
    {416, "PICK2 Equipment Pass Error"},
    {417, "Satu1 Equipment Pass Error"},
    {418, "Satu2 Equipment Pass Error"},
    {419, "Satu3 Equipment Pass Error"},
    {420, "Satu4 Equipment Pass Error"},
    {421, "Satu5 Equipment Pass Error"},
    {422, "Line check 1 Pass Error"},
    {423, "Satu6 Equipment Pass Error"},
    {424, "Satu7 Equipment Pass Error"},
    {425, "Line check 2 Pass Error"},
    {426, "FlagCheck Equipment Pass Error(SATSUZO)"},
    {427, "Shipping Setup Equipment Pass Error(SATSUZO)"},
    {1000, "VARNOK Equipment Error"},
    {2000, "TELSIK0 Equipment Error"},
    {3000, "TELSIK1 Equipment Error"},
    {4000, "TELSIK2 Equipment Error"},
    {5000, "TELSIK3 Equipment Error"},
    {6000, "TELSIK4 Equipment Error"},
    {7000, "MORBAL1 Equipment Error"},
    {8000, "MOBRAL2 Equipment Error"},
    {9000, "MORBAL3 Equipment Error"},
    {10000, "PICK Equipment Error"},
    {11000, "Satu1 Equipment Error"},
    {11003, "CCD INIT File Error"},
    {11004, "CCD FLG File Error"},
    {11005, "CCD INIT File Size Error"},
    {11006, "CCD FLG File Size Error"},
    {11007, "God Body Error"},
    {11008, "Not God Body Error"},
    {11009, "Std File Error"},
    {11010, "LC_ADJ_B Error"},
    {12000, "Satu2 Equipment Error"},
    {13000, "Satu3 Equipment Error"},
    {14000, "Satu4 Equipment Error"},
    {15000, "Satu5 Equipment Error"},
    {15001, "RAM_CONFIG data Verify Error"},
    {15002, "Defect Pixel data Verify Error"},
    {15003, "DFE Register data Verify Error"},
    {15004, "DFE EEPROM data Verify Error"},
    {15005, "SYSTEM FIX data Verify Error"},
    {15006, "Preset Release Exposure Level Error"},
    {15007, "Different Camera ID"},
    {15100, "Cannot Allocate Memory"},
    {15101, "Cannot Save File"},
    {15102, "Cannot Open File"},
    {16000, "CCD BackFocus Equipment Error"},
    {17000, "Satu6 Equipment Error"},
    {17001, "Defect G Level Error"},
    {17002, "Defect Count Over Error"},
    {17003, "Defect Double Data  Error"},
    {17004, "Defect HV7 Data Error"},
    {17005, "Defect 3*3 Area Data Error"},
    {17006, "Defect Check Error"},
    {17007, "Fixed Value Error"},
    {17008, "Get PC Memory Error"},
    {18000, "Satu7 Equipment Error"},
    {18001, "Defect Dark Level Error"},
    {18002, "Defect Dark Count Over Error"},
    {19000, "FlagCheck Equipment Error"},
    {20000, "Shipping Setup Equipment Error"},
};

// Compares each row with the one before it. Ascending neighbours are enough to prove the order of
// the whole table, so a single pass does. Being constexpr, it can run inside the static_assert
// below.
constexpr bool rowsSorted()
{
    // Starts at 1 because every step looks back at row i - 1; a table of one row would pass
    // without any comparison.
    for (std::size_t i = 1; i < std::size(resultMessageRows); ++i) {
        // Equal codes are refused as well as descending ones. With two rows for 57, for example,
        // lower_bound would stop at the first and the text of the second could not be reached.
        if (resultMessageRows[i - 1].code >= resultMessageRows[i].code)
            return false;
    }
    return true;
}
// A misplaced or repeated row stops the build instead of making lookups miss at run time. A new
// row goes in at its numeric place, not at the end: 173, for example, belongs between 172 and 200.
static_assert(rowsSorted(), "the message table is looked up by binary search");

} // namespace

// Gives nullopt for any number without a row of its own, such as 0, 58 or a negative code; there
// is no fallback to the nearest row or to the group a code falls in. The view refers to the
// literal in the table, so a caller may keep it.
std::optional<std::string_view> findResultMessage(ResultCode code)
{
    // Finds the first row whose code is not less than the wanted one, in about eight comparisons
    // for some two hundred rows. Code 101 lands on its own row, 58 lands on the row of 100, and
    // 20001 lands on the end. The comparison takes a row first and a plain code second, the order
    // in which lower_bound passes them.
    const auto* row =
        std::lower_bound(std::begin(resultMessageRows), std::end(resultMessageRows), code,
                         [](const ResultMessageRow& entry, ResultCode wanted) { return entry.code < wanted; });
    // The end has to be tested first, because there is no row to read there. The second test turns
    // away a neighbour: 58 has landed on the row of 100, and since 100 differs from 58 the answer
    // is nullopt.
    if (row == std::end(resultMessageRows) || row->code != code)
        return std::nullopt;
    // Measures the literal's length but copies no characters.
    return std::string_view(row->message);
}

// Has a visible effect for an unknown code: each such call shows the box again, since nothing
// remembers that a code was already reported. Code that only wants to test or list codes should
// call findResultMessage instead.
std::string resultMessage(ResultCode code)
{
    // An unknown code becomes an empty view here, and the text is copied into a string that the
    // caller owns.
    std::string message(findResultMessage(code).value_or(std::string_view()));
    // An empty text stands for "not in the table", which holds only as long as every row has a
    // text.
    if (message.empty()) {
        // The fixed part of the text takes 30 characters, a 32-bit number at most 11 with its
        // sign, and the terminator one more: 42 in all, so 64 leaves room. A longer wording has to
        // be counted again.
        char text[64];
        // For code 58 this gives "Error Code = 58   Not Supported." with three spaces in the
        // middle. %d reads an int, so ResultCode has to remain a type that is passed as one.
        std::snprintf(text, sizeof text, "Error Code = %d   Not Supported.", code);
        showMessageBox(text, MessageIcon::Stop);
    }
    // Empty exactly when the box was shown, so a caller can tell the two outcomes apart without a
    // second lookup.
    return message;
}

// Counts rows and is no upper limit for codes: the codes reach 20000 while the table holds only
// some two hundred rows.
std::size_t resultMessageCount()
{
    // Taken from the array itself, so it follows when rows are added or removed.
    return std::size(resultMessageRows);
}

} // namespace pixadj
