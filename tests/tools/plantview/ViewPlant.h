#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "journal/PostgresCluster.h"
#include "journal/postgres/PlantConnection.h"

namespace pixadj::test {

// A plant journal on a throwaway cluster as the plant view meets it: made by
// pixadj plant-init's own steps, with the role that may only read it and the
// months of 2024 made after that role's rights, and filled with runs as the
// stations' syncs send them.
class ViewPlant {
public:
    // The role the view reads as, made as plant-init's --reader-role.
    static constexpr const char* READER = "viewer";

    struct Pixel {
        uint32_t x = 0;
        uint32_t y = 0;
    };
    struct Run {
        std::string serial;
        uint32_t station = 1;
        int64_t atMs = 0;
        int32_t result = 1;
        std::string message = "No Error";
        uint32_t found = 0; // 0 with pixels: their count
        std::vector<Pixel> pixels{};
        std::string model = "T740";
    };

    ViewPlant();

    [[nodiscard]] bool available() const { return cluster_.available() && reason_.empty(); }
    [[nodiscard]] std::string reason() const { return cluster_.available() ? reason_ : cluster_.reason(); }
    [[nodiscard]] PostgresCluster& cluster() { return cluster_; }
    // The plant as the reader role, or as the cluster's superuser.
    [[nodiscard]] PlantConnection reader() const { return plantAs(READER); }
    [[nodiscard]] PlantConnection administrator() const { return plantAs("pixadj"); }

    // The run and its defects, as a station's plant sync sends them.
    void add(const Run& run);

    // Milliseconds since 1970 of a UTC day and time: at("2024-03-10", 12).
    [[nodiscard]] static int64_t at(const std::string& day, int hour, int minute = 0);

private:
    [[nodiscard]] PlantConnection plantAs(const std::string& role) const;

    PostgresCluster cluster_;
    std::string reason_;
    int runs_ = 0;
};

} // namespace pixadj::test
