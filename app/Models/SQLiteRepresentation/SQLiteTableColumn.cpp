/*
 * Builds column models from schema facts and turns cell values into the text the user reads.
 * columnWithFacts fills a column in one step, and the other members answer from those fields. The
 * table is held through a weak pointer, so something else must keep it alive. displayForValue
 * needs no column: it tests the value's type from the specific cases down to a general
 * description.
 */
#include "SQLiteTableColumn.h"

#include "Misc.h"
#include "NSNumberStringValue.h"
#include "SQLiteTable.h"
#include "VTFormat.h"
#include "VTUndecodedText.h"

namespace {

// The 16 bytes as a UUID's text, in upper-case hex digits grouped 8-4-4-4-12. A copy of a
// whole table writes one for each such blob: built in place, in one allocation.
QString uuidText(const QByteArray& bytes)
{
    static constexpr char Digits[] = "0123456789ABCDEF";
    QString text(36, Qt::Uninitialized);
    QChar* out = text.data();
    // Dashes go in before bytes 4, 6, 8 and 10: 32 digits and 4 dashes fill the 36 uninitialized
    // characters exactly.
    for (qsizetype i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            *out++ = QLatin1Char('-');
        // Unsigned, because char may be signed: 0xF0 shifted as a negative number would index
        // before Digits.
        const auto b = quint8(bytes.at(i));
        *out++ = QLatin1Char(Digits[b >> 4]);
        *out++ = QLatin1Char(Digits[b & 0xf]);
    }
    return text;
}

} // namespace

std::shared_ptr<SQLiteTableColumn> SQLiteTableColumn::columnWithFacts(const SQLiteSchemaFacts::Column& facts,
                                                                     const std::shared_ptr<SQLiteTable>& table)
{
    auto column = std::make_shared<SQLiteTableColumn>();
    column->m_parentTable = table;
    column->m_name = facts.name;
    column->m_dataType = facts.dataType;
    column->m_dataTypeLength = facts.dataTypeLength;
    column->m_collation = facts.collation;
    // Position 0 means outside the key; the order within a composite key is not kept here.
    column->m_isPrimaryKey = facts.primaryKeyPosition != 0;
    column->m_allowsNulls = facts.allowsNulls;
    column->m_defaultValue = facts.defaultValue;
    column->m_autoIncrement = facts.autoIncrement;
    column->m_isIndividuallyUnique = facts.isIndividuallyUnique;
    column->m_isGenerated = facts.isGenerated;
    return column;
}

QString SQLiteTableColumn::nameForQuery() const
{
    return SQLiteTable::escapeTableNamed(m_name);
}

bool SQLiteTableColumn::canBeUpdated() const
{
    return !m_isPrimaryKey && !m_autoIncrement;
}

QString SQLiteTableColumn::displayForValue(const QVariant& value)
{
    if (NumberStringValue::isNumber(value))
        return NumberStringValue::stringValue(value);
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    if (VTUndecodedText::isUndecodedText(value))
        return value.value<VTUndecodedText>().text();
    if (value.typeId() == QMetaType::QByteArray) {
        const QByteArray bytes = value.toByteArray();
        // Only one bit of byte 6 is tested: 0x4A passes, while 0x1A gives 0 and is shown like
        // other blobs.
        if (bytes.size() == 16 && (quint8(bytes.at(6)) & 0x40) != 0)
            return uuidText(bytes);
        return Misc::displayForData(value);
    }
    return VTFormat::describe(value);
}

QString SQLiteTableColumn::readOnlyReason() const
{
    return m_isGenerated ? vtFormat(GeneratedColumnMessage, m_name) : QString();
}

QString SQLiteTableColumn::description() const
{
    return vtFormat("Column: %@ Type: %@ IsPrimaryKey: %@ Unique: %@", m_name, m_dataType,
                    m_isPrimaryKey ? "YES" : "NO", m_isIndividuallyUnique ? "YES" : "NO");
}
