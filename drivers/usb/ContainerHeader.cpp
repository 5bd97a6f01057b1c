/*
 * Converts container headers to and from their 12 little-endian bytes, field by field, so the
 * struct's own layout does not matter.
 */
#include "ContainerHeader.h"

#include "ByteOrder.h"

namespace ovxusb {

// Checks no field; the caller provides SIZE readable bytes.
ContainerHeader ContainerHeader::decode(const uint8_t* bytes)
{
    ContainerHeader header;
    header.length = readLe32(bytes);
    header.type = readLe16(bytes + 4);
    header.code = readLe16(bytes + 6);
    header.transactionId = readLe32(bytes + 8);
    return header;
}

void ContainerHeader::encode(uint8_t* bytes) const
{
    writeLe32(bytes, length);
    writeLe16(bytes + 4, type);
    writeLe16(bytes + 6, code);
    writeLe32(bytes + 8, transactionId);
}

} // namespace ovxusb
