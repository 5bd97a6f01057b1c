/*
 * Runs the three checks of a defect list, which are the sort with removal of repeats, the
 * adjacency rule and the HV7 rule, against handwritten cases and against ReferenceValidation on
 * random lists. The checks work in place: the sort lowers the count and moves removed entries
 * behind it, and the two rules are then given the lowered count. The adjacency rule depends on the
 * area in the engine's grid, which the tests of the suite share, so a test that changes it sets 2
 * to 3899 at its end. A replaced operator new lets one test count allocations.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "defect/DefectAdjuster.h"
#include "reference/ReferenceValidation.h"
#include "support/TestEngine.h"

namespace {

// The allocations made through operator new while `counting` is on.
std::atomic<bool> counting{false};
std::atomic<std::size_t> allocations{0};

} // namespace

// Replaces the global operator for the whole test program, which may hold just one such
// definition. The default new[] comes through here as well.
void* operator new(std::size_t size)
{
    if (counting)
        ++allocations;
    // malloc may return null for size 0, while operator new must return a pointer or throw, so at
    // least one byte is requested.
    if (void* memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

// Out of line, so that no caller sees the free behind its delete.
[[gnu::noinline]] void operator delete(void* memory) noexcept
{
    std::free(memory);
}

// The sized form is replaced too, because memory from malloc has to go to free whichever delete
// the compiler picks.
[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept
{
    std::free(memory);
}

namespace pixadj {
namespace {

using reference::ReferenceValidation;

// Repeats of one position are given different levels in the cases, which shows the one that
// survives. Flags and level come last so that a case can omit them.
struct Pixel {
    uint32_t row;
    uint32_t column;
    uint8_t flags = 0;
    uint16_t level = 0;
};

// Whole 12-byte records, fields and unused bytes alike.
bool sameEntries(const DefectEntry* a, const DefectEntry* b, std::size_t n)
{
    return n == 0 || std::memcmp(a, b, n * sizeof(DefectEntry)) == 0;
}

std::vector<DefectEntry> listOf(const std::vector<Pixel>& pixels)
{
    std::vector<DefectEntry> list;
    for (const Pixel& pixel : pixels) {
        DefectEntry entry{};
        entry.position = pixel.row * PIXELS_PER_LINE + pixel.column;
        entry.level = pixel.level;
        entry.flags = pixel.flags;
        list.push_back(entry);
    }
    return list;
}

// The longest list compared: the engine's lists hold it.
constexpr uint32_t LONGEST_LIST = 3000;

class DefectValidationTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { engine_ = std::make_unique<test::TestEngine>(LONGEST_LIST); }
    static void TearDownTestSuite() { engine_.reset(); }

    static DefectAdjuster& engine() { return engine_->engine(); }

    // The grid belongs to the shared engine, so these values stay in force for later tests until
    // they are set again.
    static void setArea(uint32_t xStart, uint32_t xEnd)
    {
        engine().grid().xStart = xStart;
        engine().grid().xEnd = xEnd;
    }

    // The three checks in the caller's order, each only after the one before
    // it returned 1.
    static ResultCode validate(uint32_t& count, DefectEntry* list)
    {
        // The count is passed by reference, so the two rules see the number of survivors and not
        // the original length.
        ResultCode result = engine().sortDefectList(count, list);
        if (result == RESULT_OK)
            result = engine().applyAdjacencyRule(count, list);
        if (result == RESULT_OK)
            result = engine().applyHv7Rule(count, list);
        return result;
    }

    static ResultCode validateByReference(uint32_t& count, DefectEntry* list, uint32_t xStart, uint32_t xEnd)
    {
        ResultCode result = ReferenceValidation::sortDefectList(count, list);
        if (result == RESULT_OK)
            result = ReferenceValidation::applyAdjacencyRule(count, list, xStart, xEnd);
        if (result == RESULT_OK)
            result = ReferenceValidation::applyHv7Rule(count, list);
        return result;
    }

    static std::unique_ptr<test::TestEngine> engine_;
};

std::unique_ptr<test::TestEngine> DefectValidationTest::engine_;

struct ValidationCase {
    const char* name;
    std::vector<Pixel> input;
    ResultCode result;
    // The first count entries afterwards, flags as they stand.
    std::vector<Pixel> output;
    uint32_t xStart = 2;
    uint32_t xEnd = 3899;
};

// Flag 2 marks an entry with another two columns to its right, or one in the last two columns of
// the area; flag 1 marks one with another two columns to its left, or in the first two. Columns
// 10, 12 and 14 give 2, 3 and 1, and with xStart 2 the pair 2 and 4 gives 3 and 1. If the right
// member of a pair is itself in an edge column the result is 17003, and that pair sets no flags.
const std::vector<ValidationCase> validationCases = {
    {"empty list", {}, 1, {}},
    {"the last of repeated positions survives with its own level",
     {{3, 10, 0, 10}, {3, 900}, {3, 10, 0, 20}},
     1,
     {{3, 10, 0, 20}, {3, 900}}},
    {"repeats of a pair member",
     {{100, 502, 0, 1}, {100, 500}, {100, 502, 0, 2}},
     1,
     {{100, 500, 2}, {100, 502, 1, 2}}},
    {"the list of the table's worked example",
     {{2003, 7}, {10, 102}, {2000, 5}, {11, 3899}, {10, 100}, {2001, 7}},
     1,
     {{10, 100, 2}, {10, 102, 1}, {11, 3899, 2}, {2000, 5}, {2001, 7}, {2003, 7}}},
    {"pair away from the edges", {{100, 502}, {100, 500}}, 1, {{100, 500, 2}, {100, 502, 1}}},
    {"pair whose right member is in the last column", {{7, 3897}, {7, 3899}}, 17003, {{7, 3897, 0}, {7, 3899, 2}}},
    {"pair whose right member is in the last but one column",
     {{7, 3896}, {7, 3898}},
     17003,
     {{7, 3896, 0}, {7, 3898, 2}}},
    {"pair whose right member is in the second column", {{7, 1}, {7, 3}}, 17003, {{7, 1, 0}, {7, 3, 1}}},
    {"pair at the left edge", {{7, 4}, {7, 2}}, 1, {{7, 2, 3}, {7, 4, 1}}},
    {"pair two back: the column between is listed too",
     {{9, 10}, {9, 11}, {9, 12}},
     1,
     {{9, 10, 2}, {9, 11, 0}, {9, 12, 1}}},
    {"chain of three", {{9, 10}, {9, 12}, {9, 14}}, 1, {{9, 10, 2}, {9, 12, 3}, {9, 14, 1}}},
    {"four at two-pixel spacing in a row",
     {{9, 10}, {9, 12}, {9, 14}, {9, 16}},
     17004,
     {{9, 10, 2}, {9, 12, 3}, {9, 14, 3}, {9, 16, 1}}},
    {"the fourth outside the window",
     {{9, 10}, {9, 12}, {9, 14}, {9, 18}},
     1,
     {{9, 10, 2}, {9, 12, 3}, {9, 14, 1}, {9, 18, 0}}},
    {"other parity inside the window never counts",
     {{9, 10}, {9, 11}, {9, 12}, {9, 13}, {9, 14}, {9, 15}},
     1,
     {{9, 10, 2}, {9, 11, 2}, {9, 12, 3}, {9, 13, 3}, {9, 14, 1}, {9, 15, 1}}},
    {"four at two-row spacing in a column",
     {{40, 500}, {42, 500}, {44, 500}, {46, 500}},
     17004,
     {{40, 500}, {42, 500}, {44, 500}, {46, 500}}},
    {"column run among other defects",
     {{40, 700}, {40, 900}, {42, 100}, {42, 700}, {44, 700}, {46, 300}, {46, 700}},
     17004,
     {{40, 700}, {40, 900}, {42, 100}, {42, 700}, {44, 700}, {46, 300}, {46, 700}}},
    {"column with a row of the other parity",
     {{40, 500}, {41, 500}, {42, 500}, {44, 500}},
     1,
     {{40, 500}, {41, 500}, {42, 500}, {44, 500}}},
    {"columns 0 and 1 never pair with the row before",
     {{4, 3902}, {4, 3903}, {5, 0}, {5, 1}},
     1,
     {{4, 3902}, {4, 3903}, {5, 0}, {5, 1}}},
    {"a run across the end of a row is no run",
     {{20, 3900}, {20, 3902}, {21, 0}, {21, 2}},
     1,
     {{20, 3900, 2}, {20, 3902, 1}, {21, 0, 3}, {21, 2, 1}},
     0,
     3899},
    // In an area of three columns or fewer a column can be both among the
    // first two and among the last two: the left test is made first.
    {"an area of one column", {{5, 10}}, 1, {{5, 10, 1}}, 10, 10},
    {"an area of two columns", {{5, 11}, {6, 10}}, 1, {{5, 11, 1}, {6, 10, 1}}, 10, 11},
    {"the middle of an area of three columns", {{5, 11}, {6, 12}}, 1, {{5, 11, 1}, {6, 12, 2}}, 10, 12},
    {"a row run at the last columns of the frame",
     {{30, 3897}, {30, 3899}, {30, 3901}, {30, 3903}},
     17004,
     {{30, 3897, 2}, {30, 3899, 3}, {30, 3901, 3}, {30, 3903, 1}},
     2,
     3910},
};

// The 17004 cases hold four entries at steps of two along a row or a column: columns 10, 12, 14
// and 16 fail, while 18 in place of 16 passes. Entries of the other parity in between do not count
// towards the four.
TEST_F(DefectValidationTest, EdgeCases)
{
    for (const ValidationCase& c : validationCases) {
        SCOPED_TRACE(c.name);
        setArea(c.xStart, c.xEnd);
        std::vector<DefectEntry> list = listOf(c.input);
        std::vector<DefectEntry> byReference = list;
        uint32_t count = static_cast<uint32_t>(list.size());
        uint32_t referenceCount = count;

        EXPECT_EQ(validate(count, list.data()), c.result);
        EXPECT_EQ(validateByReference(referenceCount, byReference.data(), c.xStart, c.xEnd), c.result);

        const std::vector<DefectEntry> expected = listOf(c.output);
        // Asserted, because the loop below indexes the expected list by count.
        ASSERT_EQ(count, expected.size());
        ASSERT_EQ(referenceCount, expected.size());
        for (uint32_t i = 0; i < count; ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(list[i].position, expected[i].position);
            EXPECT_EQ(list[i].level, expected[i].level);
            EXPECT_EQ(list[i].flags, expected[i].flags);
        }
        // Compares the full input length, so the removed entries behind count have to match as
        // well.
        EXPECT_TRUE(sameEntries(list.data(), byReference.data(), list.size()));
    }
    setArea(2, 3899);
}

TEST_F(DefectValidationTest, RepeatsAreMarkedAndMoveBehindTheSurvivors)
{
    // One position comes with levels 1, 3 and 5, the other with 2 and 4. The last of each
    // survives, which gives 4 and 5 in position order; the removed ones follow as 1, 2, 3 in their
    // original order.
    std::vector<DefectEntry> list = listOf({{5, 7, 0, 1}, {2, 2, 0, 2}, {5, 7, 0, 3}, {2, 2, 0, 4}, {5, 7, 0, 5}});
    uint32_t count = static_cast<uint32_t>(list.size());
    EXPECT_EQ(engine().sortDefectList(count, list.data()), 1);
    ASSERT_EQ(count, 2u);
    // The marked entries keep their own fields, in list order.
    const uint16_t levels[] = {4, 5, 1, 2, 3};
    for (std::size_t i = 0; i < list.size(); ++i)
        EXPECT_EQ(list[i].level, levels[i]) << i;
    for (std::size_t i = count; i < list.size(); ++i)
        EXPECT_EQ(list[i].position, REMOVED_POSITION) << i;
}

// The sort's work space holds a key for each entry of the engine's lists; a
// list longer than they are is not sorted, and is left as it was.
TEST_F(DefectValidationTest, AListLongerThanTheEnginesListsIsRefusedUntouched)
{
    const uint32_t capacity = engine().listCapacity();
    std::vector<DefectEntry> list;
    // One entry more than the capacity, with positions descending so that a sort would show. The
    // steps of 7 make them distinct, so the second call removes none.
    for (uint32_t i = 0; i <= capacity; ++i)
        list.push_back(DefectEntry{(capacity - i) * 7, static_cast<uint16_t>(i), 0, 0, {0, 0, 0}});
    const std::vector<DefectEntry> before = list;
    uint32_t count = capacity + 1;
    EXPECT_EQ(engine().sortDefectList(count, list.data()), 17008);
    EXPECT_EQ(count, capacity + 1);
    EXPECT_TRUE(sameEntries(list.data(), before.data(), list.size()));

    count = capacity;
    // Skipping the first entry leaves exactly as many as the engine's lists hold, the longest list
    // accepted.
    EXPECT_EQ(engine().sortDefectList(count, list.data() + 1), 1);
    EXPECT_EQ(count, capacity);
}

// The three checks work in the engine's blocks: none of them allocates.
TEST_F(DefectValidationTest, TheChecksAllocateNothing)
{
    std::vector<DefectEntry> list;
    for (uint32_t i = 0; i < LONGEST_LIST; ++i) {
        // An index ending in 9 takes the position of the entry five before it: 9 repeats 4, and 19
        // repeats 14. The removal of repeats is thus exercised too, with 300 of the 3000 entries
        // dropped.
        const uint32_t repeated = i % 10 == 9 ? i - 5 : i;
        list.push_back(DefectEntry{(LONGEST_LIST - repeated) * 37 % (PIXELS_PER_LINE * SENSOR_LINES),
                                   static_cast<uint16_t>(i),
                                   0,
                                   0,
                                   {0, 0, 0}});
    }
    uint32_t count = LONGEST_LIST;
    // Counting starts after the list is built and stops before the expectations, since both may
    // allocate.
    allocations = 0;
    counting = true;
    const ResultCode result = validate(count, list.data());
    counting = false;
    EXPECT_EQ(result, 1);
    EXPECT_LT(count, LONGEST_LIST);
    EXPECT_EQ(allocations, 0u);
}

// Lists that stress the corners of the three checks: repeats, pairs, runs of
// three and four in rows and columns, the edges of the area and of the frame,
// positions beyond the frame and already marked ones.
class ListMaker {
public:
    explicit ListMaker(uint32_t seed) : rng_(seed) {}

    // Adds groups of entries until there are at least n. Their starting rows lie within 13
    // consecutive rows, close enough for separate groups to form pairs and runs with each other.
    std::vector<DefectEntry> make(std::size_t n)
    {
        std::vector<DefectEntry> list;
        const uint32_t baseRow = pick(0, 2600);
        while (list.size() < n) {
            const uint32_t row = baseRow + pick(0, 12);
            const uint32_t column = randomColumn();
            switch (pick(0, 9)) {
            case 0:
            case 1:
                if (!list.empty()) {
                    // Keeps the position of an earlier entry but gets new values in the other
                    // fields, so the surviving repeat can be told apart. With nothing to repeat
                    // yet, control falls through to a run.
                    DefectEntry repeat = list[pick(0, static_cast<uint32_t>(list.size() - 1))];
                    fill(repeat);
                    list.push_back(repeat);
                    break;
                }
                [[fallthrough]];
            case 2: {
                // The step of two below is the spacing both rules look for. Four entries make a
                // run that the HV7 rule refuses; two or three alone do not.
                const uint32_t length = pick(2, 4);
                const bool vertical = pick(0, 1) == 1;
                for (uint32_t k = 0; k < length; ++k)
                    add(list, vertical ? row + 2 * k : row, vertical ? column : column + 2 * k);
                break;
            }
            case 3:
                add(list, row, column);
                add(list, row, column + 1);
                add(list, row, column + 2);
                break;
            case 4: {
                DefectEntry far{};
                fill(far);
                // About one in nine is already marked as removed; the others lie at row 2616 or
                // beyond, behind the frame.
                far.position = pick(0, 8) == 0 ? REMOVED_POSITION : pick(PIXELS_PER_LINE * 2616, 0xFFFFFFF0u);
                list.push_back(far);
                break;
            }
            default:
                add(list, row, column);
            }
        }
        // The last group may overshoot: a run of four added at n - 1 entries makes n + 3.
        list.resize(n);
        return list;
    }

    // Both bounds are included. Each call advances the generator, so adding or moving a draw
    // changes the lists that follow.
    uint32_t pick(uint32_t low, uint32_t high) { return std::uniform_int_distribution<uint32_t>(low, high)(rng_); }

private:
    uint32_t randomColumn()
    {
        // About a third of the columns come from here, the rest from 0 to 40 or 3860 to 3900. The
        // index bound 15 below belongs to these 16 values and must follow a change to them.
        static const uint32_t edges[] = {0, 1, 2, 3, 4, 5, 6, 3895, 3896, 3897, 3898, 3899, 3900, 3901, 3902, 3903};
        if (pick(0, 2) == 0)
            return edges[pick(0, 15)];
        return pick(0, 40) + (pick(0, 1) ? 0 : 3860);
    }

    // Leaves the position alone, which the repeat in make relies on. The flags take all eight
    // bits, so the checks also meet entries whose flags are already set.
    void fill(DefectEntry& entry)
    {
        entry.level = static_cast<uint16_t>(pick(0, 4095));
        entry.reference = static_cast<uint16_t>(pick(0, 4095));
        entry.flags = static_cast<uint8_t>(pick(0, 255));
        for (uint8_t& byte : entry.unused)
            byte = static_cast<uint8_t>(pick(0, 255));
    }

    void add(std::vector<DefectEntry>& list, uint32_t row, uint32_t column)
    {
        DefectEntry entry{};
        fill(entry);
        // A run near the right edge can pass the end of its row; its position then falls into the
        // next row.
        entry.position = row * PIXELS_PER_LINE + column;
        list.push_back(entry);
    }

    std::mt19937 rng_;
};

// Calls the checks one by one instead of through validate, so that the lists are compared after
// the sort and again after the adjacency rule, and the HV7 results are compared even where the
// adjacency rule failed.
TEST_F(DefectValidationTest, SameListsFlagsAndResultsAsTheDefinedProcedures)
{
    ListMaker maker(20240611);
    uint32_t outcomes[3] = {}; // passed, 17003, 17004
    for (int round = 0; round < 600; ++round) {
        SCOPED_TRACE(round);
        const std::size_t n = round % 50 == 0 ? maker.pick(1000, LONGEST_LIST) : maker.pick(0, 120);
        // Each edge has its usual value in at least about half of the rounds and otherwise moves
        // by a few columns, which shifts where the edge flags apply.
        const uint32_t xStart = maker.pick(0, 1) ? 2 : maker.pick(0, 6);
        const uint32_t xEnd = maker.pick(0, 1) ? 3899 : maker.pick(3896, 3905);
        setArea(xStart, xEnd);

        std::vector<DefectEntry> list = maker.make(n);
        std::vector<DefectEntry> byReference = list;
        uint32_t count = static_cast<uint32_t>(n);
        uint32_t referenceCount = count;

        ASSERT_EQ(engine().sortDefectList(count, list.data()), 1);
        ASSERT_EQ(ReferenceValidation::sortDefectList(referenceCount, byReference.data()), 1);
        ASSERT_EQ(count, referenceCount);
        ASSERT_TRUE(sameEntries(list.data(), byReference.data(), n));

        const ResultCode adjacency = engine().applyAdjacencyRule(count, list.data());
        ASSERT_EQ(adjacency, ReferenceValidation::applyAdjacencyRule(referenceCount, byReference.data(), xStart, xEnd));
        ASSERT_TRUE(sameEntries(list.data(), byReference.data(), n));

        const ResultCode hv7 = engine().applyHv7Rule(count, list.data());
        ASSERT_EQ(hv7, ReferenceValidation::applyHv7Rule(referenceCount, byReference.data()));
        // A list that fails both rules counts as 17003, the result validate would return for it.
        ++outcomes[adjacency != 1 ? 1 : hv7 != 1 ? 2 : 0];
    }
    // The lists reach every outcome often enough to compare them.
    EXPECT_GT(outcomes[0], 50u);
    EXPECT_GT(outcomes[1], 50u);
    EXPECT_GT(outcomes[2], 50u);
    setArea(2, 3899);
}

} // namespace
} // namespace pixadj
