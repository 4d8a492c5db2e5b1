/*
 * Checks the exceptions, assertions, error values and ranges that other code builds on. A failed
 * assertion or an operation left to a subclass surfaces as a VTException whose reason carries the
 * text, while VTError is a plain value handed out through an optional pointer.
 */
#include "VTAssert.h"
#include "VTError.h"
#include "VTException.h"
#include "VTRange.h"

#include <gtest/gtest.h>

TEST(VTException, MustOverrideNamesTheOperation)
{
    try {
        VTException::mustOverride(QStringLiteral("isConnected"));
        FAIL() << "no exception";
    } catch (const VTException& e) {
        EXPECT_EQ(e.name(), QStringLiteral("NSInternalInconsistencyException"));
        EXPECT_EQ(e.reason(), QStringLiteral("You must override isConnected in a subclass"));
        EXPECT_TRUE(e.reason().endsWith(QStringLiteral("isConnected in a subclass")));
    }
}

TEST(VTAssert, ThrowsWithItsText)
{
    int value = 1;
    EXPECT_NO_THROW(VT_ASSERT(value == 1, "never"));
    try {
        VT_ASSERT(value == 2, "Error must be specified.");
        FAIL() << "no exception";
    } catch (const VTException& e) {
        EXPECT_EQ(e.reason(), QStringLiteral("Error must be specified."));
    }
}

TEST(VTAssert, MainThreadCheckFailsOnOtherThreads)
{
    EXPECT_NO_THROW(VT_ASSERT_MAIN_THREAD());
    bool threw = false;
    // The exception is caught inside the thread, because one that leaves a thread's function ends
    // the process.
    std::thread worker([&] {
        try {
            VT_ASSERT_MAIN_THREAD();
        } catch (const VTException&) {
            threw = true;
        }
    });
    worker.join();
    EXPECT_TRUE(threw);
}

TEST(VTError, EmptyUntilSetAndAssignIgnoresNull)
{
    VTError none;
    EXPECT_FALSE(none.isSet());
    const VTError e(QStringLiteral("d"), 3, QStringLiteral("text"), {{QStringLiteral("k"), 1}});
    EXPECT_TRUE(e.isSet());
    // A null target stands for a caller that wants no error.
    VTError::assign(nullptr, e);
    VTError target;
    VTError::assign(&target, e);
    EXPECT_EQ(target, e);
    EXPECT_EQ(target.userInfo().value(QStringLiteral("k")).toInt(), 1);
}

TEST(VTRange, Arithmetic)
{
    const VTRange a(2, 5), b(4, 10);
    EXPECT_EQ(a.end(), 7);
    // a covers 2 to 6 and b covers 4 to 13: they share 4 to 6, length 3, and together span 2 to
    // 13, length 12.
    EXPECT_EQ(a.intersection(b), VTRange(4, 3));
    EXPECT_EQ(a.unionWith(b), VTRange(2, 12));
    // Ranges that do not meet give (0, 0), not an empty range at 5.
    EXPECT_EQ(VTRange(0, 2).intersection(VTRange(5, 1)), VTRange(0, 0));
    EXPECT_TRUE(a.contains(2));
    EXPECT_FALSE(a.contains(7));
    EXPECT_TRUE(VTRange::notFound().isNotFound());
}
