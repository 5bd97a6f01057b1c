#include "entry/AdjustmentApp.h"

namespace pixadj {

AdjustmentApp& AdjustmentApp::current()
{
    static AdjustmentApp app;
    return app;
}

} // namespace pixadj
