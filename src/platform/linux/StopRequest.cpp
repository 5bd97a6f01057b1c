#include "platform/StopRequest.h"

#include <csignal>

namespace pixadj {

namespace {

std::atomic<bool> requested{false};

void request(int)
{
    requested.store(true);
}

} // namespace

const std::atomic<bool>& StopRequest::listen()
{
    struct sigaction stop {};
    stop.sa_handler = request;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGINT, &stop, nullptr);
    return requested;
}

} // namespace pixadj
