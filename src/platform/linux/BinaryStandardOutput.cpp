/*
 * Reports success without touching the stream, as Linux has nothing to switch.
 */
#include "platform/BinaryStandardOutput.h"

namespace pixadj {

bool useBinaryStandardOutput()
{
    return true;
}

} // namespace pixadj
