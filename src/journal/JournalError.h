#pragma once

#include <stdexcept>

namespace pixadj {

// A journal that cannot be opened, read or written: locked, corrupt, of a
// newer schema, or on a full disk. The message says which, in one line.
class JournalError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace pixadj
