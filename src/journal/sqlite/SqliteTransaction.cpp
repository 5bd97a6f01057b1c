#include "journal/sqlite/SqliteTransaction.h"

#include "journal/sqlite/SqliteDatabase.h"

namespace pixadj {

SqliteTransaction::SqliteTransaction(SqliteDatabase& database) : database_(database)
{
    database_.execute("BEGIN IMMEDIATE");
}

SqliteTransaction::~SqliteTransaction()
{
    if (!open_)
        return;
    try {
        database_.execute("ROLLBACK");
    } catch (const JournalError&) {
        // SQLite has rolled it back itself (a full disk, an I/O error).
    }
}

void SqliteTransaction::commit()
{
    database_.execute("COMMIT");
    open_ = false;
}

} // namespace pixadj
