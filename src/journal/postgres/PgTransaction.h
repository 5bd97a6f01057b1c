#pragma once

namespace pixadj {

class PgConnection;

// A transaction on the plant, rolled back when the object ends without
// commit(), as when a statement in it fails.
class PgTransaction {
public:
    explicit PgTransaction(PgConnection& connection);
    ~PgTransaction();
    PgTransaction(const PgTransaction&) = delete;
    PgTransaction& operator=(const PgTransaction&) = delete;

    void commit();

private:
    PgConnection& connection_;
    bool open_ = true;
};

} // namespace pixadj
