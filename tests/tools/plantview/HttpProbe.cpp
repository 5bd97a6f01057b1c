#include "HttpProbe.h"

#include <algorithm>
#include <cctype>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pixadj::test {

namespace {

constexpr int READ_BOUND_S = 10;

bool sendAll(int fd, const std::string& text)
{
    for (std::size_t sent = 0; sent < text.size();) {
        const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

int HttpProbe::connect() const
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return -1;
    const timeval bound{READ_BOUND_S, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    inet_pton(AF_INET, source_.c_str(), &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port_);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

HttpProbe::Reply HttpProbe::request(const std::string& method, const std::string& target,
                                    const std::string& extra) const
{
    Reply reply;
    const int fd = connect();
    if (fd < 0)
        return reply;
    std::string head = method + " " + target + " HTTP/1.1\r\n";
    std::string lowered = extra;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lowered.find("host:") == std::string::npos)
        head += "Host: 127.0.0.1:" + std::to_string(port_) + "\r\n";
    head += extra + "Connection: close\r\n\r\n";
    std::string raw;
    if (sendAll(fd, head)) {
        char buffer[65536];
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
            raw.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    const std::size_t end = raw.find("\r\n\r\n");
    if (raw.rfind("HTTP/1.", 0) != 0 || end == std::string::npos)
        return reply;
    reply.status = std::stoi(raw.substr(9, 3));
    for (std::size_t line = raw.find("\r\n") + 2; line < end;) {
        const std::size_t next = raw.find("\r\n", line);
        const std::string header = raw.substr(line, next - line);
        const std::size_t colon = header.find(':');
        std::string name = header.substr(0, colon);
        std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
        reply.headers[name] = header.substr(std::min(header.size(), colon + 2));
        line = next + 2;
    }
    reply.body = raw.substr(end + 4);
    return reply;
}

bool HttpProbe::awaitEvent(const std::function<bool(const std::string& data)>& wanted) const
{
    const int fd = connect();
    if (fd < 0)
        return false;
    bool found = false;
    if (sendAll(fd, "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) + "\r\n\r\n")) {
        std::string stream;
        char buffer[4096];
        for (ssize_t n; !found && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
            stream.append(buffer, static_cast<std::size_t>(n));
            for (std::size_t at; !found && (at = stream.find("data: ")) != std::string::npos;) {
                const std::size_t end = stream.find('\n', at);
                if (end == std::string::npos)
                    break;
                found = wanted(stream.substr(at + 6, end - at - 6));
                stream.erase(0, end + 1);
            }
        }
    }
    ::close(fd);
    return found;
}

} // namespace pixadj::test
