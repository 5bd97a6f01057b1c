#include "journal/postgres/PgTransaction.h"

#include "journal/postgres/PgConnection.h"

namespace pixadj {

PgTransaction::PgTransaction(PgConnection& connection) : connection_(connection)
{
    (void)connection_.execute("BEGIN");
}

PgTransaction::~PgTransaction()
{
    if (!open_ || !connection_.usable())
        return;
    try {
        (void)connection_.execute("ROLLBACK");
    } catch (const PlantError&) {
        // A connection that broke has lost the transaction with it.
    }
}

void PgTransaction::commit()
{
    (void)connection_.execute("COMMIT");
    open_ = false;
}

} // namespace pixadj
