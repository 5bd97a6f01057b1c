#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "journal/PostgresCluster.h"

namespace pixadj::test {

// A plant journal on a throwaway cluster as the plant view meets it: made by
// the stations' own code, partitioned by the view's PostgreSQL step, and
// filled with runs written as rows.
class ViewPlant {
public:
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
    [[nodiscard]] std::string connection() const { return cluster_.connection(); }
    [[nodiscard]] PostgresCluster& cluster() { return cluster_; }

    void add(const Run& run);
    // Several statements, no parameters; throws std::runtime_error.
    void execute(const std::string& sql);

    // Milliseconds since 1970 of a UTC day and time: at("2024-03-10", 12).
    [[nodiscard]] static int64_t at(const std::string& day, int hour, int minute = 0);

private:
    PostgresCluster cluster_;
    std::string reason_;
    int runs_ = 0;
};

} // namespace pixadj::test
