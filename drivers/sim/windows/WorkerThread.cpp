#include "WorkerThread.h"

#include <windows.h>

#include <cerrno>
#include <process.h>
#include <system_error>

namespace ovxsim {

// Started by the C runtime's _beginthreadex, so that the work may use the
// runtime; the handle stays open until the thread is joined.
class WorkerThread::Running {
public:
    explicit Running(std::function<void()> work) : work_(std::move(work))
    {
        const uintptr_t handle = _beginthreadex(nullptr, 0, &Running::run, this, 0, nullptr);
        if (handle == 0)
            throw std::system_error(errno, std::generic_category(), "cannot start a driver thread");
        thread_ = reinterpret_cast<HANDLE>(handle);
    }

    ~Running() { join(); }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    void join()
    {
        if (!thread_)
            return;
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        thread_ = nullptr;
    }

private:
    static unsigned __stdcall run(void* running)
    {
        static_cast<Running*>(running)->work_();
        return 0;
    }

    std::function<void()> work_;
    HANDLE thread_ = nullptr;
};

WorkerThread::WorkerThread(std::function<void()> work) : running_(std::make_unique<Running>(std::move(work)))
{
}

WorkerThread::WorkerThread(WorkerThread&& other) noexcept = default;

WorkerThread::~WorkerThread() = default;

void WorkerThread::join()
{
    if (running_)
        running_->join();
}

} // namespace ovxsim
