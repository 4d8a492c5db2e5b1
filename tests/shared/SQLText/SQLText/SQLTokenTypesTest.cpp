/*
 * Fixes the numeric type codes of the token classes and the names they are shown under. SQL tokens
 * map a code to a name and back, the base token knows no names, and the XML and HTML tokens each
 * have their own code table, so the same number means different things in different classes.
 */
#include "HTMLParserStringType.h"
#include "SQLMetadataTokenizer.h"
#include "SQLParserStringType.h"
#include "XMLParserStringType.h"

#include <gtest/gtest.h>

TEST(SQLParserStringTypeTest, DescribesItselfByTypeNameAndRange)
{
    // The braces hold location and length, not start and end: {3, 2} covers offsets 3 and 4.
    EXPECT_EQ(SQLParserStringType(6, VTRange(3, 2)).description(), QStringLiteral("SQLParsingStateNumeric {3, 2}"));
    EXPECT_EQ(SQLParserStringType(7, VTRange(1, 4)).description(),
              QStringLiteral("SQLParsingStateQuotedIdentifier {1, 4}"));
    // A code past the last type.
    EXPECT_EQ(SQLParserStringType(8, VTRange(1, 4)).description(), QStringLiteral("Unknown {1, 4}"));
    EXPECT_EQ(SQLParserStringType(8, VTRange(1, 4)).typeString(), QStringLiteral("Unknown"));
    EXPECT_EQ(SQLParserStringType(0, VTRange()).typeString(), QStringLiteral("SQLParsingStateUnknown"));
}

TEST(SQLParserStringTypeTest, OnlyCommentTypesAreComments)
{
    // Indexed by type code, so its length must match the loop bound of 8; only 1 and 2, the line
    // and block comments, are true.
    const bool expected[] = {false, true, true, false, false, false, false, false};
    for (quint64 type = 0; type < 8; ++type)
        EXPECT_EQ(SQLParserStringType(type, VTRange()).isComment(), expected[type]) << "type " << type;
}

// Unrecognised names give 0, which is also the code of SQLParsingStateUnknown, so a caller cannot
// tell the two apart by the result. The loop checks that each of the codes 0 to 7 survives the way
// to its name and back.
TEST(SQLParserStringTypeTest, TypeFromStringIsExactAndCaseSensitive)
{
    EXPECT_EQ(SQLMetadataTokenizer::typeFromString(QStringLiteral("SQLParsingStateNumeric")), 6u);
    EXPECT_EQ(SQLMetadataTokenizer::typeFromString(QStringLiteral("SQLParsingStateMultiLineComment")), 2u);
    EXPECT_EQ(SQLMetadataTokenizer::typeFromString(QStringLiteral("sqlparsingstatenumeric")), 0u);
    EXPECT_EQ(SQLMetadataTokenizer::typeFromString(QString()), 0u);
    for (quint64 type = 0; type < 8; ++type)
        EXPECT_EQ(SQLMetadataTokenizer::typeFromString(SQLParserStringType(type, VTRange()).typeString()), type);
}

// Codes 1 and 2 are comments for SQL tokens but not here, since that meaning comes from the
// derived class.
TEST(VTTokenizerTokenTest, BaseTokenHasNoTypeStringAndIsNoComment)
{
    for (quint64 type : {0u, 1u, 2u, 9u}) {
        VTTokenizerToken token(type, VTRange(5, 1));
        EXPECT_FALSE(token.isComment());
        EXPECT_EQ(token.typeString(), QString());
        EXPECT_EQ(token.description(), QStringLiteral("Unknown {5, 1}"));
    }
    VTTokenizerToken token;
    token.setType(3);
    token.setRange(VTRange(7, 2));
    EXPECT_EQ(token.type(), 3u);
    EXPECT_EQ(token.range(), VTRange(7, 2));
}

// The XML names end at code 6 and the HTML names at 8, so 7 is unknown for one and 8 still valid
// for the other. Even the XML comment code leaves isComment false and typeString empty; only
// description names it.
TEST(MarkupTokenTest, XMLAndHTMLTokensDescribeThemselvesAndKeepFlags)
{
    XMLParserStringType xml(6, VTRange(0, 4));
    EXPECT_EQ(xml.description(), QStringLiteral("XMLParsingStateComment {0, 4}"));
    EXPECT_EQ(XMLParserStringType(7, VTRange(0, 1)).description(), QStringLiteral("Unknown {0, 1}"));
    EXPECT_EQ(xml.typeString(), QString());
    EXPECT_FALSE(xml.isComment());
    EXPECT_FALSE(xml.isClosingElement());
    EXPECT_FALSE(xml.isCData());
    xml.setIsClosingElement(true);
    xml.setIsCData(true);
    EXPECT_TRUE(xml.isClosingElement());
    EXPECT_TRUE(xml.isCData());

    EXPECT_EQ(HTMLParserStringType(8, VTRange(2, 3)).description(), QStringLiteral("HTMLParsingStateCSS {2, 3}"));
    EXPECT_EQ(HTMLParserStringType(9, VTRange(2, 3)).description(), QStringLiteral("Unknown {2, 3}"));
    EXPECT_FALSE(HTMLParserStringType().isCData());
}
