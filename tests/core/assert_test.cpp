#include "core/assert.h"

#include <gtest/gtest.h>

#include "core/fastroute.h"
#include "core/float80.h"

namespace ambimint {
namespace {

// A precondition broken on purpose: where checks are on, the process stops
// and names the place and the condition; elsewhere the condition is not
// even evaluated, so a check costs the builds that ship nothing.
#if defined(AMBIMINT_CHECKED)
TEST(AssertDeathTest, BrokenPreconditionsStopTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    volatile Float80 huge = Float80FromParts(1ULL << 63, 0);  // 2^63: outside the 64-bit range
    EXPECT_DEATH(RoundToInt64(huge), "float80\\.h:[0-9]+: precondition failed: y < ");
    EXPECT_DEATH(RoundToInt64(-huge), "precondition failed");
    static const char buffer[kPaddedRoom] = {};
    volatile size_t tooLong = kPaddedRoom + 1;
    EXPECT_DEATH(PaddedText(buffer, tooLong), "fastroute\\.h:[0-9]+: precondition failed: length <= N");
}
#else
TEST(Assert, CompiledOutWithoutChecks)
{
    int evaluated = 0;
    AMBIMINT_ASSERT(++evaluated == 0);
    EXPECT_EQ(evaluated, 0);
}
#endif

TEST(Assert, KeptPreconditionsPass)
{
    EXPECT_EQ(RoundToInt64(Float80FromParts(0xFFFFFFFFFFFFFFFEULL, -1)), INT64_MAX);  // 2^63 - 1
    static const char buffer[kPaddedRoom] = {'4', '2'};
    EXPECT_EQ(PaddedText(buffer, kPaddedRoom).size(), kPaddedRoom);
    EXPECT_TRUE(PaddedText(buffer, 2).padded());
    EXPECT_FALSE(PaddedText(std::string_view("42")).padded());
}

}  // namespace
}  // namespace ambimint
