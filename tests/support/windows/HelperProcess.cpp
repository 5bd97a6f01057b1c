#include "support/HelperProcess.h"

#include <stdexcept>

#include <windows.h>

#include "platform/Environment.h"
#include "platform/windows/Utf16.h"

namespace pixadj::test {

namespace {

// What a killed helper ends with, as bash reports a SIGKILL.
constexpr UINT KILLED = 137;

HANDLE handleOf(intptr_t value)
{
    return reinterpret_cast<HANDLE>(value);
}

// A pipe whose end for the helper alone is inherited.
void pipeFor(HANDLE& helperEnd, HANDLE& ownEnd, bool helperReads)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        throw std::runtime_error("no pipe for a helper process");
    helperEnd = helperReads ? readEnd : writeEnd;
    ownEnd = helperReads ? writeEnd : readEnd;
    SetHandleInformation(ownEnd, HANDLE_FLAG_INHERIT, 0);
}

} // namespace

HelperProcess::HelperProcess(const std::string& test, const std::string& argument)
{
    HANDLE helperInput = nullptr;
    HANDLE ownInput = nullptr;
    HANDLE helperOutput = nullptr;
    HANDLE ownOutput = nullptr;
    pipeFor(helperInput, ownInput, true);
    pipeFor(helperOutput, ownOutput, false);
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring commandLine = L"\"" + std::wstring(program) + L"\" --gtest_filter=" + toUtf16(test);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = helperInput;
    startup.hStdOutput = helperOutput;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    // The helper inherits this process's environment with its argument.
    Environment::set("PIXADJ_TEST_HELPER", argument);
    PROCESS_INFORMATION started{};
    const BOOL made =
        CreateProcessW(program, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started);
    Environment::unset("PIXADJ_TEST_HELPER");
    CloseHandle(helperInput);
    CloseHandle(helperOutput);
    if (!made) {
        CloseHandle(ownInput);
        CloseHandle(ownOutput);
        throw std::runtime_error("the helper process could not be started");
    }
    CloseHandle(started.hThread);
    process_ = reinterpret_cast<intptr_t>(started.hProcess);
    input_ = reinterpret_cast<intptr_t>(ownInput);
    output_ = reinterpret_cast<intptr_t>(ownOutput);
}

HelperProcess::~HelperProcess()
{
    if (!ended_)
        (void)kill();
    closeInput();
    CloseHandle(handleOf(output_));
    CloseHandle(handleOf(process_));
}

bool HelperProcess::readMore()
{
    char buffer[4096];
    DWORD count = 0;
    if (!ReadFile(handleOf(output_), buffer, sizeof buffer, &count, nullptr) || count == 0)
        return false;
    buffered_.append(buffer, count);
    return true;
}

void HelperProcess::closeInput()
{
    if (input_ != -1)
        CloseHandle(handleOf(input_));
    input_ = -1;
}

bool HelperProcess::kill()
{
    if (ended_)
        return false;
    const bool running = WaitForSingleObject(handleOf(process_), 0) == WAIT_TIMEOUT;
    TerminateProcess(handleOf(process_), KILLED);
    WaitForSingleObject(handleOf(process_), INFINITE);
    ended_ = true;
    status_ = static_cast<int>(KILLED);
    return running;
}

bool HelperProcess::endedWell()
{
    if (!ended_) {
        WaitForSingleObject(handleOf(process_), INFINITE);
        DWORD code = 1;
        GetExitCodeProcess(handleOf(process_), &code);
        status_ = static_cast<int>(code);
        ended_ = true;
    }
    return status_ == 0;
}

} // namespace pixadj::test
