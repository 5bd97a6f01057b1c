#pragma once

#include <memory>
#include <string>

namespace ovxsim {

// An exclusive lock tied to a file, across processes: one holder at a time,
// in this process or another, from take() until release() or the object's
// end. The system releases it when its holder dies, however it dies. The file
// is made if missing and left in place. The simulated camera holds one for
// each session, so that two processes never share a camera.
class FileLock {
public:
    enum class Outcome {
        taken,
        held,  // by another holder
        failed // the file cannot be made or opened; error says why
    };

    FileLock();
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes the lock on the file at path (UTF-8) without waiting; a lock
    // already taken is released first.
    [[nodiscard]] Outcome take(const std::string& path, std::string& error);

    void release();

private:
    class Native; // the system's handle of the locked file
    std::unique_ptr<Native> native_;
};

} // namespace ovxsim
