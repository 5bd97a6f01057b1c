// Placeholder until the compensation steps are built.
#include "ui/ProgressDialog.h"

namespace pixadj {

ResultCode ProgressDialog::compensation1Step() { return 0; }
ResultCode ProgressDialog::compensation2Step() { return 0; }

} // namespace pixadj
