#pragma once

#include <string>
#include <utility>

#include "journal/JournalError.h"

namespace pixadj {

// A failure of the plant's journal, in one line that repeats nothing of the
// connection string: what kind it is, for the plant sync to tell a run the
// plant refuses (kept, and the next one sent) from a plant it cannot use now
// (everything kept for later).
class PlantError : public JournalError {
public:
    enum class Kind {
        Unreachable, // no connection, or it broke
        NoAnswer,    // the plant said nothing within the bound
        Refused,     // the plant refused the row (a value or a constraint)
        Schema,      // a plant of another schema than this pixadj writes
        Failed       // any other failure of a statement
    };

    PlantError(Kind kind, const std::string& message, std::string sqlState = {})
        : JournalError(message), kind_(kind), sqlState_(std::move(sqlState))
    {
    }

    [[nodiscard]] Kind kind() const { return kind_; }
    // PostgreSQL's SQLSTATE of the failure ("57014" a statement cancelled by
    // its timeout), empty when the server gave none.
    [[nodiscard]] const std::string& sqlState() const { return sqlState_; }

private:
    Kind kind_;
    std::string sqlState_;
};

} // namespace pixadj
