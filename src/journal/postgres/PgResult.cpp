#include "journal/postgres/PgResult.h"

#include <charconv>

#include <libpq-fe.h>

#include "journal/JournalError.h"

namespace pixadj {

PgResult::PgResult(pg_result* result) : result_(result, PQclear)
{
}

int PgResult::rows() const
{
    return PQntuples(result_.get());
}

bool PgResult::isNull(int row, int column) const
{
    return PQgetisnull(result_.get(), row, column) != 0;
}

std::string PgResult::text(int row, int column) const
{
    return {PQgetvalue(result_.get(), row, column), static_cast<std::size_t>(PQgetlength(result_.get(), row, column))};
}

int64_t PgResult::integer(int row, int column) const
{
    return number<int64_t>(row, column, "a whole number");
}

double PgResult::real(int row, int column) const
{
    return number<double>(row, column, "a number");
}

template <typename T>
T PgResult::number(int row, int column, const char* what) const
{
    const std::string read = text(row, column);
    T parsed{};
    const auto [stop, error] = std::from_chars(read.data(), read.data() + read.size(), parsed);
    if (isNull(row, column) || error != std::errc() || stop != read.data() + read.size())
        throw JournalError(std::string("column ") + PQfname(result_.get(), column) + ": value " +
                           JournalSchema::shown(read) + " is not " + what);
    return parsed;
}

JournalValue PgResult::value(int row, int column, const JournalSchema::Column& described) const
{
    const std::string read = text(row, column);
    const char* begin = read.data();
    const char* end = begin + read.size();
    const auto refused = [&](const char* what) {
        return JournalError("column " + std::string(described.name) + ": value " + JournalSchema::shown(read) +
                            " is not " + what);
    };
    if (isNull(row, column))
        throw JournalError("column " + std::string(described.name) + ": no value (NULL)");
    switch (described.type) {
    case JournalSchema::Type::Text:
    case JournalSchema::Type::UniqueText:
        return read;
    case JournalSchema::Type::Flag:
        if (read == "t" || read == "f")
            return int64_t{read == "t"};
        throw refused("a flag");
    case JournalSchema::Type::Real: {
        double real = 0.0;
        const auto [stop, error] = std::from_chars(begin, end, real);
        if (error != std::errc() || stop != end)
            throw refused("a number");
        return real;
    }
    case JournalSchema::Type::RowId:
    case JournalSchema::Type::RunReference:
    case JournalSchema::Type::RunKey:
    case JournalSchema::Type::Integer:
    case JournalSchema::Type::BigInteger:
        break;
    }
    int64_t whole = 0;
    const auto [stop, error] = std::from_chars(begin, end, whole);
    if (error != std::errc() || stop != end)
        throw refused("a whole number");
    return whole;
}

} // namespace pixadj
