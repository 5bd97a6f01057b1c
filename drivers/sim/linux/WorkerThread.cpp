/*
 * Runs the given work on a std::thread that starts during construction.
 */
#include "WorkerThread.h"

#include <thread>

namespace ovxsim {

class WorkerThread::Running {
public:
    explicit Running(std::function<void()> work) : thread_(std::move(work)) {}
    // Destroying a std::thread that is still joinable ends the process, so the wait comes first.
    ~Running() { join(); }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    void join()
    {
        if (thread_.joinable())
            thread_.join();
    }

private:
    std::thread thread_;
};

WorkerThread::WorkerThread(std::function<void()> work) : running_(std::make_unique<Running>(std::move(work)))
{
}

WorkerThread::WorkerThread(WorkerThread&& other) noexcept = default;

WorkerThread::~WorkerThread() = default;

void WorkerThread::join()
{
    // A WorkerThread that was moved from holds no Running.
    if (running_)
        running_->join();
}

} // namespace ovxsim
