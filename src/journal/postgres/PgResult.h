#pragma once

#include <memory>
#include <string>

#include "journal/JournalSchema.h"

struct pg_result;

namespace pixadj {

// The rows of one statement's result from the plant, owned; every value in
// libpq's text form.
class PgResult {
public:
    explicit PgResult(pg_result* result);

    [[nodiscard]] int rows() const;
    [[nodiscard]] bool isNull(int row, int column) const;
    [[nodiscard]] std::string text(int row, int column) const;
    // A value as the column's type reads it, or a JournalError naming the
    // column and the text.
    [[nodiscard]] JournalValue value(int row, int column, const JournalSchema::Column& described) const;

    // A whole number, or a JournalError with the text.
    [[nodiscard]] int64_t integer(int row, int column) const;
    // A number, or a JournalError with the text.
    [[nodiscard]] double real(int row, int column) const;

    [[nodiscard]] pg_result* get() const { return result_.get(); }

private:
    template <typename T>
    [[nodiscard]] T number(int row, int column, const char* what) const;

    std::unique_ptr<pg_result, void (*)(pg_result*)> result_;
};

} // namespace pixadj
