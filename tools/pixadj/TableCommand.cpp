/*
 * Adds the "table" subcommand, which decodes a dumped defect table and prints it as text or CSV.
 * The returned action reads the file with a size bound, checks its length, decodes the header and
 * rejects impossible layouts before it touches the sections. Decoding collects entries and any
 * error in one result, so entries found before a fault are still printed and the fault is reported
 * after them. Messages about faults go to standard error, apart from the listing on standard
 * output.
 */
#include <CLI/CLI.hpp>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Commands.h"
#include "FileBytes.h"
#include "defect/DefectTableCodec.h"

namespace pixadj::tool {

namespace {

// A dump of camera area 3 holds 64 KiB at most: one byte more tells a file
// that cannot be one, and nothing past that is read.
constexpr std::size_t AREA_BYTES = 65536;

// What no table's header holds, in words; empty for a header a table may
// have. Every section ends with its end word, so it has one word at least
// (a blank area has none), and each begins where the one before has ended.
std::string impossibleHeader(const DefectTableCodec::Header& header)
{
    // Empty sections are ruled out first, so the overlap test below works with sections of at
    // least one word.
    for (uint32_t k = 0; k < DefectTableCodec::SECTION_COUNT; ++k) {
        if (header.words[k] == 0)
            return "section " + std::to_string(k) + " has no words, not even its end word";
    }
    for (uint32_t k = 1; k < DefectTableCodec::SECTION_COUNT; ++k) {
        // Offsets and lengths count words, and the sum is held in 32 bits so that it cannot wrap
        // at 65535. A section at word 12 with 5 words ends at 17: the next may begin at 17 or
        // after a gap, but 16 is refused.
        const uint32_t previousEnd = uint32_t{header.offset[k - 1]} + header.words[k - 1];
        if (header.offset[k] < previousEnd)
            return "section " + std::to_string(k) + " begins at word " + std::to_string(header.offset[k]) +
                   ", before section " + std::to_string(k - 1) + " ends at word " + std::to_string(previousEnd);
    }
    return "";
}

// A filled error does not mean the rest is empty: entries and perSection keep what was decoded
// before the fault.
struct Decoded {
    std::vector<DefectTableCodec::Entry> entries;
    uint32_t perSection[DefectTableCodec::SECTION_COUNT] = {};
    std::string error; // empty when the whole table decoded
};

Decoded decodeTable(const std::vector<uint8_t>& bytes, const DefectTableCodec::Header& header)
{
    Decoded decoded;
    // A short file is limited by its own size and a long one by the table maximum, so bytes of the
    // area past that maximum are never taken for sections.
    const uint64_t limit = std::min<uint64_t>(bytes.size(), DefectTableCodec::TABLE_MAX_BYTES);
    // Must come before the loop: the spans there are built from header values with no bounds check
    // of their own, and would otherwise run past the end of bytes.
    if (!DefectTableCodec::sectionsWithin(header, limit)) {
        decoded.error = "a section reaches past the table (" + std::to_string(limit) + " bytes at most here)";
        return decoded;
    }
    // Declared outside the loop so that one variable is handed to each section in turn, not a
    // fresh 0.
    uint16_t row = 0;
    for (uint32_t k = 0; k < DefectTableCodec::SECTION_COUNT; ++k) {
        const std::span<const uint8_t> words(bytes.data() + DefectTableCodec::sectionStart(header, k),
                                             static_cast<std::size_t>(2u * header.words[k]));
        DefectTableCodec::Entry outside;
        const DefectTableCodec::SectionEnd end = DefectTableCodec::decodeSection(
            k, words, row,
            [&](const DefectTableCodec::Entry& entry) {
                decoded.entries.push_back(entry);
                ++decoded.perSection[k];
                return true;
            },
            &outside);
        if (end == DefectTableCodec::SectionEnd::OutsideFrame) {
            decoded.error = "section " + std::to_string(k) + " word " + std::to_string(outside.wordIndex) +
                            ": column " + std::to_string(outside.column) + " of row " + std::to_string(outside.row) +
                            " lies outside the 3904 x 2616 frame";
            return decoded;
        }
    }
    return decoded;
}

// Indexes bytes up to 23 without a check and so relies on the caller having tested the length.
// After a decoding fault, sections that were not reached show 0 entries.
void printHeader(const char* path, const std::vector<uint8_t>& bytes, const DefectTableCodec::Header& header,
                 const Decoded& decoded)
{
    std::printf("%s: defect table, extent %u bytes (file %zu bytes)\n", path, DefectTableCodec::extentBytes(header),
                bytes.size());
    std::printf("section  offset  words  entries\n");
    for (uint32_t k = 0; k < DefectTableCodec::SECTION_COUNT; ++k)
        std::printf("%7u  %6u  %5u  %7u\n", k, header.offset[k], header.words[k], decoded.perSection[k]);
    std::printf("marker   %02X %02X\n", bytes[16], bytes[17]);
    std::printf("reserved %02X %02X %02X %02X %02X %02X\n", bytes[18], bytes[19], bytes[20], bytes[21], bytes[22],
                bytes[23]);
    std::printf("\nsection     x     y  flags\n");
}

} // namespace

CommandAction addTableCommand(CLI::App& pixadj)
{
    struct Options {
        std::string file;
        bool csv = false;
    };
    // CLI11 keeps references to these members and fills them while parsing, after this function
    // has returned. The action's copy of the shared pointer keeps them alive until it runs.
    auto options = std::make_shared<Options>();
    CLI::App* table = pixadj.add_subcommand("table", "decode a defect table dumped from camera area 3");
    table->add_option("FILE", options->file, "the dump (pixadj sim dump --area 3 --out FILE)")->required();
    table->add_flag("--csv", options->csv, "print the entries alone, as CSV with the header section,x,y,flags");
    table->footer("Decodes a defect table as dumped from camera area 3 and prints its header and its entries "
                  "as (section, x, y, flags), x and y in the order of the run's log. The table is checked as "
                  "the module checks the camera's: sections within the file and within 55384 bytes, every "
                  "position in the 3904 x 2616 frame (a row marker alone may point anywhere). A file longer than the "
                  "area's 65536 bytes, or a header no table has (a section without its end word, sections that "
                  "overlap), is refused.\n\n"
                  "Exit status: 0 decoded, 1 unreadable or malformed, 2 usage.");

    return [options] {
        const char* path = options->file.c_str();
        // Asking for one byte more than the area tells the two cases apart: a file of 65536 bytes
        // passes, and a longer one gives 65537 and is refused below.
        const std::optional<std::vector<uint8_t>> file = readFileBytes(path, AREA_BYTES + 1);
        if (!file) {
            std::fprintf(stderr, "pixadj table: %s: cannot be read\n", path);
            return EXIT_FAILED;
        }
        const std::vector<uint8_t>& bytes = *file;
        if (bytes.size() > AREA_BYTES) {
            std::fprintf(stderr, "pixadj table: %s: longer than the %zu bytes of camera area 3, not a dump of it\n",
                         path, AREA_BYTES);
            return EXIT_FAILED;
        }
        // decodeHeader gets a bare pointer with no length, so this test has to precede it.
        if (bytes.size() < DefectTableCodec::HEADER_BYTES) {
            std::fprintf(stderr, "pixadj table: %s: %zu bytes, shorter than the %u-byte header\n", path, bytes.size(),
                         DefectTableCodec::HEADER_BYTES);
            return EXIT_FAILED;
        }
        const DefectTableCodec::Header header = DefectTableCodec::decodeHeader(bytes.data());
        // A refusal here leaves standard output empty, unlike a fault found by decodeTable.
        if (const std::string impossible = impossibleHeader(header); !impossible.empty()) {
            std::fprintf(stderr, "pixadj table: %s: not a defect table: %s\n", path, impossible.c_str());
            return EXIT_FAILED;
        }
        const Decoded decoded = decodeTable(bytes, header);

        if (options->csv)
            std::printf("section,x,y,flags\n");
        else
            printHeader(path, bytes, header, decoded);
        for (const DefectTableCodec::Entry& entry : decoded.entries) {
            if (options->csv)
                std::printf("%u,%u,%u,%u\n", entry.section, entry.column, entry.row, entry.flags);
            else
                std::printf("%7u  %4u  %4u  %5u\n", entry.section, entry.column, entry.row, entry.flags);
        }
        // Comes after the listing, so the output may hold only part of a table. A script reading
        // the CSV has to look at the exit status as well.
        if (!decoded.error.empty()) {
            std::fprintf(stderr, "pixadj table: %s: %s\n", path, decoded.error.c_str());
            return EXIT_FAILED;
        }
        return EXIT_DONE;
    };
}

} // namespace pixadj::tool
