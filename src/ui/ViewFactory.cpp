// Placeholder until the view backends are built.
#include "ui/ViewFactory.h"

#include "ui/ProgressView.h"

namespace pixadj {

std::unique_ptr<ProgressView> ViewFactory::create() { return nullptr; }
void ViewFactory::setMaker(Maker) {}

} // namespace pixadj
