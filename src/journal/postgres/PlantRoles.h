#pragma once

#include <string>

namespace pixadj {

class PgConnection;

// The roles pixadj plant-init makes for the plant's journal, so that what
// sends and reads it needs no right to change it.
class PlantRoles {
public:
    enum class Rights {
        InsertAndRead, // pixadj plant-sync
        Read           // pixadj history --plant, the plant's view
    };

    // Whether a name can be given as a role's: lower-case letters, digits and
    // '_', not a digit first, at most 63 of them.
    [[nodiscard]] static bool acceptable(const std::string& name);

    // Makes the role when there is none of that name (one that may log in;
    // its password is the plant administrator's to set) and grants it these
    // rights on the journal's tables, on those later migrations make too.
    // Rights the role has already stay.
    static void grant(PgConnection& connection, const std::string& role, Rights rights);
};

} // namespace pixadj
