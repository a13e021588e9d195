// The caption lookups' preconditions: an index out of range stops a checked
// build at the lookup, where the release build throws.
#include <gtest/gtest.h>

#include <stdexcept>

#include "ui/Captions.h"

namespace ambimint {
namespace {

// One lookup call with a fixed bad index. The call is a plain function pointer, so the lambdas in
// the table can capture nothing.
struct Lookup {
    const char* name;
    void (*call)();
};

// The indexes sit right at the edges, -1 or the count itself, where an off-by-one in a bounds
// check would show.
const Lookup kOutOfRange[] = {
    {"main column -1", [] { (void)MainCaptions(-1); }},
    {"main column past the last", [] { (void)MainCaptions(kLanguageCount); }},
    {"about column", [] { (void)AboutCaptions(kLanguageCount); }},
    {"page column", [] { (void)PageCaptions(-1); }},
    {"support column", [] { (void)SupportCaptions(kLanguageCount); }},
    {"ledger column", [] { (void)LedgerCaptions(kLanguageCount); }},
    {"ledger messages", [] { (void)LedgerMessages(-1); }},
    {"language item", [] { (void)LanguageItemCaption(kLanguageCount); }},
    {"language tag", [] { (void)LanguageTag(-1); }},
    {"design row", [] { (void)DesignCaption(kMainCaptionCount); }},
    {"design row -1", [] { (void)DesignCaption(static_cast<MainCaption>(-1)); }},
};

TEST(CaptionLookups, AnIndexOutOfRangeIsStopped)
{
    for (const Lookup& lookup : kOutOfRange) {
        // All rows share one expectation, so the trace tells which lookup failed.
        SCOPED_TRACE(lookup.name);
#ifdef AMBIMINT_CHECKED
        // The call runs in a child process, so its death does not end the loop.
        EXPECT_DEATH(lookup.call(), "precondition failed");
#else
        EXPECT_THROW(lookup.call(), std::out_of_range);
#endif
    }
}

}  // namespace
}  // namespace ambimint
