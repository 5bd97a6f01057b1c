#include "journal/postgres/PlantRoles.h"

#include "journal/JournalSchema.h"
#include "journal/postgres/PgConnection.h"
#include "journal/postgres/PgTransaction.h"

namespace pixadj {

bool PlantRoles::acceptable(const std::string& name)
{
    if (name.empty() || name.size() > 63 || (name[0] >= '0' && name[0] <= '9'))
        return false;
    for (const char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    }
    return true;
}

void PlantRoles::grant(PgConnection& connection, const std::string& role, Rights rights)
{
    const std::string name = connection.identifier(role);
    PgTransaction transaction(connection);
    if (connection.execute("SELECT 1 FROM pg_roles WHERE rolname = $1", {role}).rows() == 0)
        (void)connection.execute("CREATE ROLE " + name + " LOGIN");
    const PgResult schema = connection.execute("SELECT current_schema()");
    const std::string in = connection.identifier(schema.text(0, 0));
    std::string tables;
    for (const JournalSchema::Table* table : JournalSchema::tablesOf(JournalSchema::Backends::Plant))
        tables += (tables.empty() ? "" : ", ") + std::string(table->name);
    const std::string what = rights == Rights::InsertAndRead ? "SELECT, INSERT" : "SELECT";
    (void)connection.execute("GRANT USAGE ON SCHEMA " + in + " TO " + name);
    (void)connection.execute("GRANT " + what + " ON " + tables + " TO " + name);
    // The plant's version is only read by the roles: a row of a station's
    // that named a newer one would stop every station's sync. A plant whose
    // sync role was once given more has it taken back.
    (void)connection.execute("REVOKE ALL ON journal_schema FROM " + name);
    (void)connection.execute("GRANT SELECT ON journal_schema TO " + name);
    (void)connection.execute("ALTER DEFAULT PRIVILEGES IN SCHEMA " + in + " GRANT " + what + " ON TABLES TO " + name);
    if (rights == Rights::InsertAndRead) {
        // A new run's id comes from the sequence of runs.
        const PgResult sequence = connection.execute("SELECT pg_get_serial_sequence('runs', 'id')");
        (void)connection.execute("GRANT USAGE ON SEQUENCE " + sequence.text(0, 0) + " TO " + name);
        (void)connection.execute("ALTER DEFAULT PRIVILEGES IN SCHEMA " + in + " GRANT USAGE ON SEQUENCES TO " + name);
    }
    transaction.commit();
}

} // namespace pixadj
