#pragma once

namespace pixadj {

class SqliteDatabase;

// A write transaction (BEGIN IMMEDIATE: the write lock taken at once, so
// that what it reads first stays true until its commit), rolled back when
// the object ends without commit(), as when a statement in it fails.
class SqliteTransaction {
public:
    explicit SqliteTransaction(SqliteDatabase& database);
    ~SqliteTransaction();
    SqliteTransaction(const SqliteTransaction&) = delete;
    SqliteTransaction& operator=(const SqliteTransaction&) = delete;

    void commit();

private:
    SqliteDatabase& database_;
    bool open_ = true;
};

} // namespace pixadj
