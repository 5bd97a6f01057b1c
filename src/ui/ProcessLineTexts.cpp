#include "ui/ProcessLineTexts.h"

namespace pixadj {

std::optional<std::string> compensationTitle(int32_t mode, bool english)
{
    switch (mode) {
    case 0:
        return english ? "1.BLACK POINT " : "1.黒点補正 ";
    case 1:
        return english ? "2.WHITE POINT " : "2.白点補正 ";
    default:
        return std::nullopt;
    }
}

std::string outcomeText(ResultCode result, bool english)
{
    if (result == RESULT_OK)
        return english ? " FINISHED WITH NO ERROR." : " エラーなしで終了.";
    return english ? " Error occured" : " エラー発生";
}

} // namespace pixadj
