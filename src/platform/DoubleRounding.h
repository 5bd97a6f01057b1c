#pragma once

#include <cstdint>

namespace pixadj {

// Floating-point arithmetic rounded to double precision, as the judgement of
// a pixel and the averages of a plane are defined, on every processor. On
// i686 the x87 unit does the arithmetic of plain code and rounds each result
// to the precision its control word names: 64 bits under the C runtime of
// our own programs, 53 under most hosts'. With 64 bits a quotient rounded
// once more on its way to a double can land on the other side of a
// threshold (667 / 1000 x 100 against 33.3 percent). While an object of this
// class lives, the control word names 53 bits, and every result equals the
// double that SSE2 and the other platforms compute; the previous control
// word comes back when it goes. Elsewhere it does nothing.
//
// The arithmetic itself must happen in a function that is not inlined into
// the scope's own (DoubleRounding::run), so that the compiler cannot move it
// out of the scope.
class DoubleRounding {
public:
    DoubleRounding();
    // Restores the x87 control word on i686 (nothing to do elsewhere).
    ~DoubleRounding(); // NOLINT(performance-trivially-destructible)
    DoubleRounding(const DoubleRounding&) = delete;
    DoubleRounding& operator=(const DoubleRounding&) = delete;

    // Calls compute(arguments...) with double rounding in force; compute
    // must be a function (not inlined here) of plain values.
    template <typename Result, typename... Parameters, typename... Arguments>
    static Result run(Result (*compute)(Parameters...), Arguments... arguments)
    {
        const DoubleRounding rounding;
        Result (*volatile call)(Parameters...) = compute;
        return call(arguments...);
    }

private:
    [[maybe_unused]] uint16_t saved_ = 0;
};

} // namespace pixadj
