#pragma once

#include <functional>
#include <memory>

namespace ovxsim {

// A thread of the driver (it ends pending transactions): runs its work from
// the moment it is made. No code of the driver library runs on it once the
// library is unloaded.
class WorkerThread {
public:
    explicit WorkerThread(std::function<void()> work);
    WorkerThread(WorkerThread&& other) noexcept;
    WorkerThread& operator=(WorkerThread&&) = delete;
    // Unless join() did: waits until the work is done. Linux also waits for
    // the thread's end; a Windows thread holds the library until it ends
    // (this may run while the library is unloaded, where a wait for a
    // thread's end never returns).
    ~WorkerThread();

    // Waits until the work is done and the thread has ended.
    void join();

private:
    class Running; // the system's thread and the work it runs
    std::unique_ptr<Running> running_;
};

} // namespace ovxsim
