#include "platform/DoubleRounding.h"

namespace pixadj {

#if defined(__i386__)

namespace {

// The precision control field of the x87 control word (bits 8 and 9):
// 10b is 53 bits.
constexpr uint16_t PRECISION_MASK = 0x0300;
constexpr uint16_t PRECISION_DOUBLE = 0x0200;

uint16_t controlWord()
{
    uint16_t word = 0;
    __asm__ __volatile__("fnstcw %0" : "=m"(word) : : "memory");
    return word;
}

void setControlWord(uint16_t word)
{
    __asm__ __volatile__("fldcw %0" : : "m"(word) : "memory");
}

} // namespace

DoubleRounding::DoubleRounding() : saved_(controlWord())
{
    setControlWord(static_cast<uint16_t>((saved_ & ~PRECISION_MASK) | PRECISION_DOUBLE));
}

DoubleRounding::~DoubleRounding()
{
    setControlWord(saved_);
}

#else

// SSE2 (x86-64) and other processors round every double operation to double.
DoubleRounding::DoubleRounding() = default;
DoubleRounding::~DoubleRounding() = default;

#endif

} // namespace pixadj
