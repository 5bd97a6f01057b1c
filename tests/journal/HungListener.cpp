#include "HungListener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace pixadj::test {

HungListener::HungListener()
{
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 64) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    port_ = ntohs(address.sin_port);
    fcntl(listener_, F_SETFL, O_NONBLOCK);
}

HungListener::~HungListener()
{
    for (int i = 0; i < taken_ && i < 64; ++i)
        close(held_[i]);
    if (listener_ >= 0)
        close(listener_);
}

std::string HungListener::connection() const
{
    return "host=127.0.0.1 port=" + std::to_string(port_) + " dbname=plant user=station";
}

int HungListener::connections()
{
    for (int taken = accept(listener_, nullptr, nullptr); taken >= 0; taken = accept(listener_, nullptr, nullptr)) {
        if (taken_ < 64)
            held_[taken_] = taken;
        else
            close(taken);
        ++taken_;
    }
    return taken_;
}

} // namespace pixadj::test
