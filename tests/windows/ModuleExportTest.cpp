// pixadj.dll as the line's host sees it: one export, StartAdj, undecorated,
// with the standard Windows calling convention.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <windows.h>

#include "pixadj/AdjustmentParams.h"
#include "platform/ResultCode.h"

namespace pixadj {
namespace {

// The names in the module's export directory, read from its loaded image.
std::vector<std::string> exportedNames(HMODULE module)
{
    const auto* base = reinterpret_cast<const uint8_t*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    std::vector<std::string> names;
    if (entry.Size == 0)
        return names;
    const auto* directory = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
    const auto* nameTable = reinterpret_cast<const uint32_t*>(base + directory->AddressOfNames);
    for (DWORD i = 0; i < directory->NumberOfNames; ++i)
        names.emplace_back(reinterpret_cast<const char*>(base + nameTable[i]));
    EXPECT_EQ(directory->NumberOfFunctions, directory->NumberOfNames);
    return names;
}

class ModuleExport : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::wstring path;
        for (const char* c = PIXADJ_MODULE_PATH; *c; ++c)
            path += *c == '/' ? L'\\' : static_cast<wchar_t>(*c);
        module_ = LoadLibraryW(path.c_str());
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override { FreeLibrary(module_); }

    HMODULE module_ = nullptr;
};

TEST_F(ModuleExport, ExportsOnlyStartAdjUndecorated)
{
    EXPECT_EQ(exportedNames(module_), std::vector<std::string>{"StartAdj"});
    EXPECT_EQ(GetProcAddress(module_, "_StartAdj@16"), nullptr);
}

#if defined(__i386__)
// Calls StartAdj by hand, four 32-bit arguments pushed right to left, and
// measures the stack pointer around the call: the callee must take its 16
// bytes off the stack. The pointer is put back afterwards whatever happened,
// so a wrong convention fails the test instead of the program.
TEST_F(ModuleExport, StartAdjRemovesItsSixteenBytesOfArguments)
{
    const FARPROC startAdj = GetProcAddress(module_, "StartAdj");
    ASSERT_NE(startAdj, nullptr);
    uint32_t before = 0;
    uint32_t after = 0;
    int32_t result = -1;
    // A null record: the call returns at once without a window.
    asm volatile("movl %%esp, %[before]\n\t"
                 "pushl $0\n\t" // referencePath
                 "pushl $1\n\t" // englishTexts
                 "pushl $0\n\t" // mode
                 "pushl $0\n\t" // params
                 "call *%[function]\n\t"
                 "movl %%esp, %[after]\n\t"
                 "movl %[before], %%esp\n\t"
                 : [before] "=&S"(before), [after] "=&D"(after), "=a"(result)
                 : [function] "b"(startAdj)
                 : "ecx", "edx", "memory", "cc");
    EXPECT_EQ(after, before);
    EXPECT_EQ(result, RESULT_NOT_RUN);
}
#endif

} // namespace
} // namespace pixadj
