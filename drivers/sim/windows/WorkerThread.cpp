#include "WorkerThread.h"

#include <windows.h>

#include <cerrno>
#include <process.h>
#include <system_error>

namespace ovxsim {

// Started by the C runtime's _beginthreadex, so that the work may use the
// runtime. The thread holds a reference on the library of this code from
// before it starts until its last instruction here (FreeLibraryAndExitThread),
// so a host that unloads the library while the work runs leaves it loaded
// until the work is done. Nothing of the library waits for the thread's end
// when it is unloaded: that runs under the loader lock, which a thread needs
// to end, and would never return; a wait for the work is enough there, as
// the thread has released its reference, and so done its work, by then.
class WorkerThread::Running {
public:
    explicit Running(std::function<void()> work) : work_(std::move(work))
    {
        done_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!done_)
            throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                    "cannot make a driver thread's event");
        if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&Running::run),
                                &library_)) {
            const auto error = static_cast<int>(GetLastError());
            CloseHandle(done_);
            throw std::system_error(error, std::system_category(), "cannot hold the driver library");
        }
        const uintptr_t handle = _beginthreadex(nullptr, 0, &Running::run, this, 0, nullptr);
        if (handle == 0) {
            const int error = errno;
            FreeLibrary(library_);
            CloseHandle(done_);
            throw std::system_error(error, std::generic_category(), "cannot start a driver thread");
        }
        thread_ = reinterpret_cast<HANDLE>(handle);
    }

    // The work is done once the event is set, or the thread is gone without
    // setting it: a process that exits ends its threads before the library
    // hears of the exit.
    ~Running()
    {
        if (thread_) {
            const HANDLE ends[] = {done_, thread_};
            WaitForMultipleObjects(2, ends, FALSE, INFINITE);
        }
        close();
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

    void join()
    {
        if (!thread_)
            return;
        WaitForSingleObject(thread_, INFINITE);
        close();
    }

private:
    static unsigned __stdcall run(void* running)
    {
        Running& self = *static_cast<Running*>(running);
        const HMODULE library = self.library_;
        self.work_();
        // Once the event is set the object may be gone at any moment.
        SetEvent(self.done_);
        FreeLibraryAndExitThread(library, 0);
    }

    void close()
    {
        if (thread_)
            CloseHandle(thread_);
        thread_ = nullptr;
        if (done_)
            CloseHandle(done_);
        done_ = nullptr;
    }

    std::function<void()> work_;
    HANDLE done_ = nullptr;
    HMODULE library_ = nullptr;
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
