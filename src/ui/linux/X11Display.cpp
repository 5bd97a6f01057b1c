/*
 * Splits a display name at its last colon into host and number, accepts another host without
 * probing it, and for a local display tries to connect to the server's Unix socket, first under
 * its abstract name, then as a file.
 */
#include "ui/linux/X11Display.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace pixadj {

namespace {

// Connects to a Unix socket, abstract when the path begins with a NUL.
bool socketAccepts(const std::string& path)
{
    sockaddr_un address{};
    // A path that filled sun_path would leave no room for the terminating NUL that the zeroed
    // address supplies.
    if (path.size() >= sizeof address.sun_path)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (descriptor < 0)
        return false;
    // Every byte within the length belongs to an abstract name, so passing sizeof address would
    // add trailing zeros and name another socket.
    auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
    bool connected = connect(descriptor, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    close(descriptor);
    return connected;
}

} // namespace

bool X11Display::reachable(const std::string& display)
{
    std::size_t colon = display.rfind(':');
    if (colon == std::string::npos)
        return false;
    std::string host = display.substr(0, colon);
    std::string number = display.substr(colon + 1);
    // ":10.0" gives an empty host and "10"; without a dot, find() returns npos and the number
    // stays whole.
    number = number.substr(0, number.find('.'));
    if (number.empty() || number.size() > 6 ||
        !std::all_of(number.begin(), number.end(), [](unsigned char c) { return std::isdigit(c); }))
        return false;
    if (!host.empty() && host != "unix")
        return true;
    std::string path = "/tmp/.X11-unix/X" + number;
    return socketAccepts(std::string(1, '\0') + path) || socketAccepts(path);
}

} // namespace pixadj
