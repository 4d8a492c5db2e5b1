#include "SQLiteClientClass.h"

#include "SQLiteLexer.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"
#include "SQLiteValueLiteral.h"
#include "VTAssert.h"
#include "VTUndecodedText.h"

#include <QRegularExpression>

namespace {

const QRegularExpression& identifierPattern()
{
    static const QRegularExpression pattern = [] {
        // Anchored on the whole text: "$" would also match before a final line feed, and
        // a name ending in one would go out bare.
        QRegularExpression compiled(QRegularExpression::anchoredPattern(QStringLiteral("[\\w]+")),
                                    QRegularExpression::CaseInsensitiveOption
                                        | QRegularExpression::UseUnicodePropertiesOption);
        VT_ASSERT(compiled.isValid(), compiled.errorString());
        return compiled;
    }();
    return pattern;
}

} // namespace

QString SQLiteClientClass::escapeTableNameIfRequired(const QString& identifier) const
{
    // A leading digit makes SQLite read a number, and a keyword is not a name: both
    // need quotes to stay identifiers.
    const bool bare = identifierPattern().match(identifier).hasMatch()
        && !(identifier.at(0).unicode() < 128 && identifier.at(0).isDigit()) && !SQLiteTable::isKeyword(identifier);
    if (bare)
        return identifier;
    QString escaped = identifier;
    escaped.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

QString SQLiteClientClass::unescapeTableNameIfRequired(const QString& identifier) const
{
    if (identifier.size() < 2 || !identifier.startsWith(QLatin1Char('"')) || !identifier.endsWith(QLatin1Char('"')))
        return identifier;
    QString inner = identifier.mid(1, identifier.size() - 2);
    inner.replace(QStringLiteral("\"\""), QStringLiteral("\""));
    return inner;
}

QString SQLiteClientClass::escapeColumnValue(const QVariant& value) const
{
    if (!value.isValid() || value.typeId() == QMetaType::Nullptr)
        return QStringLiteral("NULL");
    switch (value.typeId()) {
    case QMetaType::QString:
        return SQLiteValueLiteral::textLiteral(value.toString());
    case QMetaType::QByteArray:
        return QStringLiteral("X'") + QString::fromLatin1(value.toByteArray().toHex()) + QLatin1Char('\'');
    default:
        // A text of bytes that are no UTF-8 cannot stand in SQL text as it is: its bytes,
        // made a text again, in a database that keeps text as UTF-8.
        if (VTUndecodedText::isUndecodedText(value))
            return QStringLiteral("CAST(X'") + QString::fromLatin1(value.value<VTUndecodedText>().bytes().toHex())
                   + QStringLiteral("' AS TEXT)");
        if (std::optional<QString> number = SQLiteValueLiteral::numberLiteral(value))
            return *number;
        return SQLiteTableColumn::displayForValue(value);
    }
}

QString SQLiteClientClass::foldedIdentifier(const QString& identifier) const
{
    return SQLiteLexer::foldedName(identifier);
}
