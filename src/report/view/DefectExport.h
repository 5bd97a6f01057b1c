#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace pixadj {

// The defect list of a run report's last compensation in the formats image
// engineers read it in:
//   dcraw        the bad-pixel file of dcraw and LibRaw (-P): "column row
//                time" a line; time 0, so that the pixels are corrected in
//                every picture of the body, those taken before the run too
//   rawtherapee  RawTherapee's .badpixels: "x y" a line
//   csv          a header line, then x,y,level,reference,percent,channel,
//                field,flags,kind,exposure,fromCamera for each defect, its
//                texts written by CsvField
// A value of another type than the report writes (a tampered file) throws
// std::runtime_error naming it (ReportValues).
class DefectExport {
public:
    enum class Format {
        Dcraw,
        RawTherapee,
        Csv
    };

    // The format of a name ("dcraw", "rawtherapee", "csv").
    static std::optional<Format> formatOf(const std::string& name);

    static std::string write(const nlohmann::json& report, Format format);
};

} // namespace pixadj
