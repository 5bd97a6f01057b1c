// Placeholder until the RAW reader is built.
#include "defect/RawImageReader.h"

namespace pixadj {

int RawImageReader::decodeRaw(const uint8_t*, std::size_t, uint16_t*, std::size_t, RawLayout*) const { return 0; }
void RawImageReader::unpackSamples(const uint8_t*, uint32_t, uint32_t, uint32_t, uint16_t*) const {}
std::array<uint16_t, 4> RawImageReader::channelAverages(const uint16_t*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) const { return {}; }

} // namespace pixadj
