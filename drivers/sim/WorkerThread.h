#pragma once

#include <functional>
#include <memory>

namespace ovxsim {

// A thread of the driver (it ends pending transactions): runs its work from
// the moment it is made and is joined before it is forgotten.
class WorkerThread {
public:
    explicit WorkerThread(std::function<void()> work);
    WorkerThread(WorkerThread&& other) noexcept;
    WorkerThread& operator=(WorkerThread&&) = delete;
    ~WorkerThread(); // joins the thread unless join() did

    // Waits until the work is done.
    void join();

private:
    class Running; // the system's thread and the work it runs
    std::unique_ptr<Running> running_;
};

} // namespace ovxsim
