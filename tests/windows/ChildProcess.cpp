/*
 * Runs a program to its end and returns its output and exit code. The child gets a command line of
 * quoted parts, an environment block merged from this process's variables and the caller's
 * settings, and a pipe that takes both standard output and standard error. The pipe is read until
 * it ends, and only then is the exit code fetched.
 */
#include "ChildProcess.h"

#include <map>
#include <stdexcept>

#include <windows.h>

#include "platform/windows/Utf16.h"

namespace pixadj::test {

namespace {

// Case-insensitive, as Windows compares setting names.
struct NameLess {
    bool operator()(const std::wstring& a, const std::wstring& b) const { return _wcsicmp(a.c_str(), b.c_str()) < 0; }
};

// This process's environment with the settings applied, as the block
// CreateProcessW takes.
std::wstring environmentBlock(const std::vector<std::string>& settings)
{
    std::map<std::wstring, std::wstring, NameLess> values;
    wchar_t* current = GetEnvironmentStringsW();
    for (const wchar_t* entry = current; *entry; entry += wcslen(entry) + 1) {
        std::wstring text(entry);
        // The search starts at 1 because Windows keeps each drive's current directory under a name
        // that itself begins with an equals sign: "=C:=C:\work" gives the name "=C:" and the value
        // "C:\work".
        std::wstring::size_type equals = text.find(L'=', 1);
        if (equals != std::wstring::npos)
            values[text.substr(0, equals)] = text.substr(equals + 1);
    }
    FreeEnvironmentStringsW(current);
    for (const std::string& setting : settings) {
        const std::wstring text = toUtf16(setting);
        const std::wstring::size_type equals = text.find(L'=');
        // A setting with no equals sign removes the variable too: equals is then npos, and substr
        // takes the whole text as the name.
        if (equals == std::wstring::npos || equals + 1 == text.size())
            values.erase(text.substr(0, equals));
        else
            values[text.substr(0, equals)] = text.substr(equals + 1);
    }
    std::wstring block;
    for (const auto& [name, value] : values)
        block += name + L"=" + value + L'\0';
    // Each entry brought its own null; this extra one ends the block.
    block += L'\0';
    return block;
}

std::wstring quoted(const std::string& argument)
{
    return L"\"" + toUtf16(argument) + L"\"";
}

} // namespace

ChildProcess::Outcome ChildProcess::run(const std::string& program, const std::vector<std::string>& arguments,
                                        const std::string& directory, const std::vector<std::string>& settings)
{
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
        throw std::runtime_error("CreatePipe failed");
    // The pipe was created with both ends inheritable; the child is to inherit only the write end.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    std::wstring commandLine = quoted(program);
    for (const std::string& argument : arguments)
        commandLine += L" " + quoted(argument);
    std::wstring block = environmentBlock(settings);
    PROCESS_INFORMATION process{};
    const BOOL started =
        CreateProcessW(toUtf16(program).c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                       block.data(), toUtf16(directory).c_str(), &startup, &process);
    // The child has its own copy by now. While this one stayed open the pipe would never end, and
    // the read loop below would wait forever.
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        throw std::runtime_error("cannot start " + program);
    }
    Outcome outcome;
    char buffer[4096];
    DWORD got = 0;
    // Reading comes before the wait for exit: a child that filled the pipe with nobody reading
    // would block in its write and never finish.
    while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
        outcome.output.append(buffer, got);
    CloseHandle(readEnd);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    outcome.exitCode = code;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return outcome;
}

} // namespace pixadj::test
