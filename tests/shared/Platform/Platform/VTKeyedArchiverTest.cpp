/*
 * Sends JSON values through archiving and back, and feeds in bytes that are no archive. The result
 * is an optional, so a null root and a failed read stay apart. Class names are swapped on the way
 * according to a table shared by the whole process.
 */
#include "VTKeyedArchiver.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

TEST(VTKeyedArchiver, RootsRoundTripAndNoObjectIsANullRoot)
{
    const QJsonArray root{QJsonObject{{VTKeyedArchiver::ClassKey, QStringLiteral("Thing")}, {QStringLiteral("n"), 1}},
                          QStringLiteral("text")};
    EXPECT_EQ(VTKeyedArchiver::unarchiveObjectWithData(VTKeyedArchiver::archivedDataWithRootObject(root)),
              std::optional<QJsonValue>(root));
    const auto none = VTKeyedArchiver::unarchiveObjectWithData(VTKeyedArchiver::archivedDataWithRootObject(QJsonValue()));
    // The optional holds a value and that value is null: archiving no object is not an error.
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->isNull());
}

TEST(VTKeyedArchiver, BytesThatAreNoArchiveGiveNothing)
{
    // In turn: no bytes, an array at the top, a root without the archiver's mark, the mark without
    // a root, and bytes that are not valid UTF-8.
    for (const QByteArray& data : {QByteArray(), QByteArray("[1,2]"), QByteArray("{\"root\":[]}"),
                                   QByteArray("{\"$archiver\":\"VTKeyedArchiver\"}"), QByteArray("\xff\xfe{")})
        EXPECT_FALSE(VTKeyedArchiver::unarchiveObjectWithData(data).has_value()) << data.toStdString();
}

TEST(VTKeyedArchiver, ClassNamesAreMappedAtEveryDepthForTheWholeProcess)
{
    // The mapping is not undone, so it stays in force for later tests in the process; the names
    // should be ones no other test uses.
    VTKeyedArchiver::setClassNameForClassName(QStringLiteral("OldNested"), QStringLiteral("NewNested"));
    const QJsonObject inner{{VTKeyedArchiver::ClassKey, QStringLiteral("OldNested")}};
    const QJsonObject outer{{VTKeyedArchiver::ClassKey, QStringLiteral("Other")},
                            {QStringLiteral("children"), QJsonArray{inner, inner}}};
    const auto back = VTKeyedArchiver::unarchiveObjectWithData(VTKeyedArchiver::archivedDataWithRootObject(outer));
    ASSERT_TRUE(back.has_value());
    const QJsonObject object = back->toObject();
    EXPECT_EQ(object.value(VTKeyedArchiver::ClassKey).toString(), QStringLiteral("Other"));
    for (const QJsonValue& child : object.value(QStringLiteral("children")).toArray())
        EXPECT_EQ(child.toObject().value(VTKeyedArchiver::ClassKey).toString(), QStringLiteral("NewNested"));
    EXPECT_EQ(VTKeyedArchiver::classNameForClassName(QStringLiteral("Unmapped")), QStringLiteral("Unmapped"));
}
