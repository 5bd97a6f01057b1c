#include "platform/FileOwnership.h"

#include <memory>
#include <vector>

#include <windows.h>

#include <aclapi.h>

#include "platform/windows/Utf16.h"

namespace pixadj {

namespace {

// What the process's token says of it: TokenUser (the user) or TokenOwner
// (the owner it gives what it makes: the user, or the Administrators group
// for an administrator of Windows XP).
std::vector<BYTE> tokenPart(HANDLE token, TOKEN_INFORMATION_CLASS part)
{
    DWORD size = 0;
    GetTokenInformation(token, part, nullptr, 0, &size);
    std::vector<BYTE> data(size);
    if (size == 0 || !GetTokenInformation(token, part, data.data(), size, &size))
        data.clear();
    return data;
}

} // namespace

// A file's owner is the SID of its security descriptor. What this process
// makes is its token's default owner's, with the rights that the folder
// passes on to new files: so a file of another owner gets files beside it
// that are not its owner's, as on Linux.
bool FileOwnership::sameOwnerAs(const std::string& path)
{
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::wstring wide = toUtf16(path);
    if (GetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                              nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    const std::unique_ptr<void, decltype(&LocalFree)> held(descriptor, LocalFree);
    // A volume without security (FAT) gives no file an owner: what this
    // process makes there has none either, and every user may change it.
    if (!owner)
        return true;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    const std::vector<BYTE> user = tokenPart(token, TokenUser);
    const std::vector<BYTE> defaultOwner = tokenPart(token, TokenOwner);
    CloseHandle(token);
    const bool isUser = !user.empty() && EqualSid(owner, reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid);
    const bool isDefaultOwner =
        !defaultOwner.empty() && EqualSid(owner, reinterpret_cast<const TOKEN_OWNER*>(defaultOwner.data())->Owner);
    return isUser || isDefaultOwner;
}

} // namespace pixadj
