#include <string>
#include <vector>

#include "platform/windows/Utf16.h"
#include "tool/Commands.h"

// The command line as Windows gives it, in UTF-16, so that a path of any
// script (a journal named in Japanese on an English Windows) reaches the
// command whole: main's would be in the system's code page.
int wmain(int argc, wchar_t** argv)
{
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i)
        arguments.push_back(pixadj::toUtf8(argv[i]));
    std::vector<char*> pointers;
    for (std::string& argument : arguments)
        pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    return pixadj::tool::pixadjCommand(argc, pointers.data());
}
