#pragma once

#include <cstdint>
#include <string>

#include "plantview/ReplyCache.h"
#include "plantview/ViewAnswer.h"
#include "plantview/ViewRequest.h"

namespace pixadj::view {

class PlantConnections;

// The page's data from the plant, as JSON: the summary of a window, the
// control chart and one body. Replies are kept by the generation the change
// feed counts.
class ViewService {
public:
    // Drawn points of a control chart at most, besides its breaks.
    static constexpr std::size_t CHART_BUDGET = 50000;

    // zone: the plant's time zone (an IANA name), for tz=local;
    // mostChartBodies: the bodies a c chart takes at most.
    ViewService(PlantConnections& plant, std::string zone, std::size_t mostChartBodies);

    // A Summary, Control or Body request at the plant's generation. A plant
    // that cannot answer gives 503 with one line; the reason goes to the
    // server's standard error only.
    [[nodiscard]] ReplyCache::Reply answer(const ViewRequest& request, uint64_t generation);

    [[nodiscard]] const std::string& zone() const { return zone_; }
    [[nodiscard]] const ReplyCache& cache() const { return cache_; }

private:
    ViewAnswer make(const ViewRequest& request);
    std::string summary(const ViewRequest& request);
    ViewAnswer control(const ViewRequest& request);
    ViewAnswer body(const ViewRequest& request);

    PlantConnections& plant_;
    const std::string zone_;
    const std::size_t mostChartBodies_;
    ReplyCache cache_;
};

} // namespace pixadj::view
