/*
 * Compiles filter conditions into predicates over cells and tests grid rows with them.
 * setPredicateValues stores the conditions and has updatePredicate sort them: those on a known
 * column are joined into one predicate for that column, the others become any-column conditions
 * with one predicate per type code. Column names and types are read during this step, so they have
 * to be set first. doesRowMatchFilter then runs the finished predicates on a row's cells. It keeps
 * its matched flags in the object, so two tests on the same object must not overlap.
 */
#include "VTFilterTableViewLogic.h"
#include "VTNull.h"

#include "NSNumberStringValue.h"
#include "NSStringDiacriticInsensitive.h"
#include "VTAssert.h"
#include "VTFormat.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <compare>
#include <limits>

using VTNull::isNull;

namespace {

enum class Operator { Contains, BeginsWith, EndsWith, Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual };

// The keys are in lower case because the lookup lowers the title first. They have to agree with
// the titles that onApply takes from FilterRowTemplate::operatorTitle.
const QHash<QString, Operator>& operatorsByTitle()
{
    static const QHash<QString, Operator> table{
        {QStringLiteral("contains"), Operator::Contains},
        {QStringLiteral("begins with"), Operator::BeginsWith},
        {QStringLiteral("ends with"), Operator::EndsWith},
        {QStringLiteral("is"), Operator::Equal},
        {QStringLiteral("is not"), Operator::NotEqual},
        {QStringLiteral("is less than"), Operator::Less},
        {QStringLiteral("is less than or equal to"), Operator::LessOrEqual},
        {QStringLiteral("is greater than"), Operator::Greater},
        {QStringLiteral("is greater than or equal to"), Operator::GreaterOrEqual},
    };
    return table;
}

// An unordered result, as a NaN gives, satisfies NotEqual and fails every other operator.
bool holds(Operator op, std::partial_ordering order)
{
    switch (op) {
    case Operator::Equal:
        return order == 0;
    case Operator::NotEqual:
        return order != 0;
    case Operator::Less:
        return order < 0;
    case Operator::LessOrEqual:
        return order <= 0;
    case Operator::Greater:
        return order > 0;
    case Operator::GreaterOrEqual:
        return order >= 0;
    default:
        return false;
    }
}

bool isAsciiSpace(QChar c)
{
    // Codes 9 to 13 run from tab to carriage return; a no-break space does not count as a blank.
    return c.unicode() < 128 && (c == u' ' || (c.unicode() >= 9 && c.unicode() <= 13));
}

// The leading integer of a text as a user means it: blanks skipped, an optional sign,
// the digits up to the first other character; 0 without digits; held at the 64-bit limits.
qint64 longLongValue(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && isAsciiSpace(text.at(i)))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+'))
        negative = text.at(i++) == u'-';
    quint64 magnitude = 0;
    // The negative side reaches one further: 2^63 against 2^63 - 1.
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    for (; i < text.size() && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        const quint64 digit = text.at(i).unicode() - u'0';
        // Tested before multiplying, so the product cannot overflow. With magnitude
        // 922337203685477580 and the positive limit, a digit 7 gives exactly 9223372036854775807,
        // while a digit 8 is held at the limit, where further digits leave it.
        magnitude = magnitude > (limit - digit) / 10 ? limit : magnitude * 10 + digit;
    }
    // The subtraction wraps in unsigned arithmetic, so a magnitude of 2^63 becomes the smallest
    // qint64 without negating a signed value out of range.
    return negative ? qint64(0 - magnitude) : qint64(magnitude);
}

// The leading real number of a text; 0 without one.
double doubleValue(const QString& text)
{
    // An exponent counts only with digits after it: "1.5e" gives 1.5, "1.5e2 kg" gives 150.
    static const QRegularExpression number(
        QStringLiteral("\\A[ \\t\\n\\r\\f\\v]*([+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?)"));
    const QRegularExpressionMatch match = number.match(text);
    return match.hasMatch() ? match.captured(1).toDouble() : 0.0;
}

// A cell as a number: integers stay exact, reals and texts that spell a number (in the
// C locale) count; anything else is no number.
struct Number
{
    // d is filled for integers too, for comparison with a real; i has a meaning only when integer
    // is set.
    bool valid = false;
    bool integer = false;
    qint64 i = 0;
    double d = 0;
};

Number integerNumber(qint64 value)
{
    return {true, true, value, double(value)};
}

Number realNumber(double value)
{
    return {true, false, 0, value};
}

Number numberOf(const QVariant& cell)
{
    switch (cell.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UInt:
    case QMetaType::UShort:
        return integerNumber(cell.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // Larger values do not fit into i and go on as reals, which may round their low digits.
        if (cell.toULongLong() <= quint64(std::numeric_limits<qint64>::max()))
            return integerNumber(cell.toLongLong());
        return realNumber(cell.toDouble());
    case QMetaType::Double:
    case QMetaType::Float:
        return realNumber(cell.toDouble());
    case QMetaType::QString: {
        // The whole text must be a number, so a cell "12 kg" is none, although the same text typed
        // as a filter value counts as 12. Integers are tried first to keep digits that a double
        // would round.
        const QString text = cell.toString().trimmed();
        bool ok = false;
        const qint64 i = text.toLongLong(&ok);
        if (ok)
            return integerNumber(i);
        const double d = text.toDouble(&ok);
        if (ok)
            return realNumber(d);
        return {};
    }
    default:
        return {};
    }
}

std::partial_ordering compare(const Number& cell, const Number& target)
{
    // As doubles, 9007199254740993 and 9007199254740992 would be equal; as integers they differ.
    if (cell.integer && target.integer)
        return cell.i <=> target.i;
    return cell.d <=> target.d;
}

// The date of a text: the user's locale in its long form first, else ISO 8601 (with a
// blank or a T before the time, or a date alone).
QDateTime parseDate(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    // The locale's forms come before ISO, so a text that both could read is taken the user's way.
    QDateTime date = QLocale::system().toDateTime(trimmed, QLocale::LongFormat);
    if (date.isValid())
        return date;
    date = QLocale::system().toDateTime(trimmed, QLocale::ShortFormat);
    if (date.isValid())
        return date;
    static const QRegularExpression blankBeforeTime(QStringLiteral("\\A(\\d{4}-\\d{2}-\\d{2}) (\\d)"));
    QString iso = trimmed;
    iso.replace(blankBeforeTime, QStringLiteral("\\1T\\2"));
    date = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (date.isValid())
        return date;
    // A date alone stands for the first moment of that day in local time, so "is" holds only for
    // cells at that very moment. startOfDay also copes with days on which a clock change skips
    // midnight.
    const QDate day = QDate::fromString(iso, Qt::ISODate);
    return day.isValid() ? day.startOfDay() : QDateTime();
}

QDateTime dateOf(const QVariant& cell)
{
    switch (cell.typeId()) {
    case QMetaType::QDateTime:
        return cell.toDateTime();
    case QMetaType::QDate:
        return cell.toDate().startOfDay();
    case QMetaType::QString:
        return parseDate(cell.toString());
    default:
        return {};
    }
}

// The text of a cell for the text operators; none for NULL and blobs.
bool textOf(const QVariant& cell, QString* text)
{
    if (cell.typeId() == QMetaType::QString) {
        *text = cell.toString();
        return true;
    }
    if (NumberStringValue::isNumber(cell)) {
        *text = NumberStringValue::stringValue(cell);
        return true;
    }
    // The ISO form has a T between date and time, so a typed text that spans both must have it
    // too.
    if (cell.typeId() == QMetaType::QDateTime) {
        *text = cell.toDateTime().toString(Qt::ISODate);
        return true;
    }
    // *text is left untouched, and textPredicate rejects the cell for every operator, "is not"
    // included.
    return false;
}

bool isTextOperator(Operator op)
{
    return op == Operator::Contains || op == Operator::BeginsWith || op == Operator::EndsWith
           || op == Operator::Equal || op == Operator::NotEqual;
}

bool isComparisonOperator(Operator op)
{
    // "is" and "is not" pass this test and isTextOperator alike; the column's type code decides
    // whether they compare texts or values.
    return op != Operator::Contains && op != Operator::BeginsWith && op != Operator::EndsWith;
}

VTFilterTableViewLogic::Predicate textPredicate(Operator op, const QString& value)
{
    // Folded once here and captured by value, so the predicate can outlive this call and folds
    // only the cell.
    const QString folded = DiacriticInsensitive::foldedString(value);
    return [op, folded](const QVariant& cell) {
        QString text;
        if (!textOf(cell, &text))
            return false;
        const QString cellText = DiacriticInsensitive::foldedString(text);
        switch (op) {
        case Operator::Contains:
            // Every text contains the empty text, so without this check an empty value would match
            // all of them. "is" still accepts an empty value and finds the empty cells.
            return !folded.isEmpty() && cellText.contains(folded);
        case Operator::BeginsWith:
            return !folded.isEmpty() && cellText.startsWith(folded);
        case Operator::EndsWith:
            return !folded.isEmpty() && cellText.endsWith(folded);
        case Operator::Equal:
            return cellText == folded;
        case Operator::NotEqual:
            return cellText != folded;
        default:
            return false;
        }
    };
}

VTFilterTableViewLogic::Predicate numberPredicate(Operator op, Number target)
{
    return [op, target](const QVariant& cell) {
        const Number number = numberOf(cell);
        // A cell that is no number fails every operator: "abc" does not pass "is not" 5.
        return number.valid && holds(op, compare(number, target));
    };
}

// Not the same as an empty Predicate: for a condition on a column, this one rejects every row with
// such a cell, while updatePredicate drops an empty one as if it had not been set.
VTFilterTableViewLogic::Predicate never()
{
    return [](const QVariant&) { return false; };
}

} // namespace

const QStringList& VTFilterTableViewLogic::textOperators()
{
    static const QStringList titles{QStringLiteral("contains"), QStringLiteral("begins with"),
                                    QStringLiteral("ends with"), QStringLiteral("is"), QStringLiteral("is not")};
    return titles;
}

// Each title must be a key of operatorsByTitle, or predicateForFilterClause fails its assertion.
const QStringList& VTFilterTableViewLogic::comparisonOperators()
{
    static const QStringList titles{QStringLiteral("is less than"), QStringLiteral("is less than or equal to"),
                                    QStringLiteral("is greater than"), QStringLiteral("is greater than or equal to"),
                                    QStringLiteral("is"), QStringLiteral("is not")};
    return titles;
}

VTFilterTableViewLogic::Predicate VTFilterTableViewLogic::predicateForFilterClause(const QString& clause,
                                                                                   int columnType,
                                                                                   const QString& filterValue)
{
    const QString title = clause.toLower();
    const auto found = operatorsByTitle().constFind(title);
    // found.value() reads the entry, so an unknown title must not get past this check.
    VT_ASSERT(found != operatorsByTitle().constEnd(), vtFormat("Invalid expression %@.", title));
    const Operator op = found.value();
    switch (columnType) {
    case 0:
    case 6:
        return never();
    case 1:
    case 5:
        // An operator that does not suit the type code gives an empty predicate, which means no
        // condition.
        return isTextOperator(op) ? textPredicate(op, filterValue) : Predicate();
    case 7:
    case 8:
        // The typed value is read up to the first character that does not fit: "2.5" counts as 2
        // here and as 2.5 for code 9, and a text without digits as 0.
        return isComparisonOperator(op) ? numberPredicate(op, integerNumber(longLongValue(filterValue))) : Predicate();
    case 9:
        return isComparisonOperator(op) ? numberPredicate(op, realNumber(doubleValue(filterValue))) : Predicate();
    case 2:
    case 3:
    case 4: {
        if (!isComparisonOperator(op))
            return {};
        const QDateTime target = parseDate(filterValue);
        // An unreadable date rejects every cell instead of dropping the condition.
        if (!target.isValid())
            return never();
        return [op, target](const QVariant& cell) {
            const QDateTime date = dateOf(cell);
            if (!date.isValid())
                return false;
            // Both dates are valid here, so what is neither less nor equal is greater.
            return holds(op, date < target ? std::partial_ordering::less
                             : date == target ? std::partial_ordering::equivalent
                                              : std::partial_ordering::greater);
        };
    }
    default:
        return {};
    }
}

void VTFilterTableViewLogic::setPredicateValues(const QList<VTFilterTriple>& values)
{
    m_predicateValues = values;
    updatePredicate();
}

void VTFilterTableViewLogic::updatePredicate()
{
    // One slot per column; an empty one means that the column has no condition.
    QList<Predicate> columnFilters(m_columnNames.size());
    QList<VTFilterMatchAnyColumn> anyColumn;
    for (const VTFilterTriple& triple : m_predicateValues) {
        // A title that is no column name, such as "Any Column", becomes an any-column condition.
        // With repeated names the first column gets the condition.
        const qsizetype column = m_columnNames.indexOf(triple.columnTitle);
        if (column < 0) {
            anyColumn.append(VTFilterMatchAnyColumn(triple.operatorTitle, triple.valueText));
            continue;
        }
        // A missing type code counts as 0, for which no cell passes.
        const int type = column < m_columnTypes.size() ? m_columnTypes.at(column) : 0;
        Predicate condition = predicateForFilterClause(triple.operatorTitle, type, triple.valueText);
        if (!condition)
            continue;
        Predicate& existing = columnFilters[column];
        if (!existing) {
            existing = std::move(condition);
        } else {
            // Conditions on one column must all hold: "is greater than" 10 with "is less than" 20
            // keeps 15 and rejects 25. The capture copies existing before the assignment replaces
            // it, so the new predicate does not call itself.
            existing = [first = std::move(condition), second = existing](const QVariant& cell) {
                return first(cell) && second(cell);
            };
        }
    }
    // The same operator and value give the same condition for every column of a type:
    // built once per type here instead of once per cell.
    QList<QHash<int, Predicate>> anyColumnPredicates;
    for (const VTFilterMatchAnyColumn& any : anyColumn) {
        QHash<int, Predicate> byType;
        for (const int type : m_columnTypes) {
            // Type codes {1, 8, 1} build two predicates. One may be empty, as "is greater than" is
            // for code 1; cells of that type then cannot meet the condition.
            if (!byType.contains(type))
                byType.insert(type, predicateForFilterClause(any.filterClause(), type, any.filterValue()));
        }
        // Appended in the order of anyColumn, because doesRowMatchFilter reads both lists with the
        // same index.
        anyColumnPredicates.append(byType);
    }
    m_columnFilters = std::move(columnFilters);
    m_matchAnyColumnFilters = std::move(anyColumn);
    m_anyColumnPredicates = std::move(anyColumnPredicates);
}

qsizetype VTFilterTableViewLogic::columnConditionCount() const
{
    // Counts columns, not conditions: two conditions on one column count once.
    return std::count_if(m_columnFilters.cbegin(), m_columnFilters.cend(), [](const Predicate& p) { return bool(p); });
}

bool VTFilterTableViewLogic::doesRowMatchFilter(const QVariantList& row)
{
    // A flag left from the previous row would let this one pass without a match.
    for (VTFilterMatchAnyColumn& any : m_matchAnyColumnFilters)
        any.setHasMatched(false);
    for (qsizetype i = 0; i < row.size(); ++i) {
        const QVariant& cell = row.at(i);
        if (i < m_columnFilters.size() && m_columnFilters.at(i)) {
            // A NULL cell fails any condition on its column, "is not" included.
            if (isNull(cell) || !m_columnFilters.at(i)(cell))
                return false;
        }
        const int type = i < m_columnTypes.size() ? m_columnTypes.at(i) : 0;
        for (qsizetype a = 0; a < m_matchAnyColumnFilters.size(); ++a) {
            VTFilterMatchAnyColumn& any = m_matchAnyColumnFilters[a];
            if (any.hasMatched() || isNull(cell))
                continue;
            // A type code without an entry gives an empty predicate, which must not be called.
            const Predicate test = m_anyColumnPredicates.at(a).value(type);
            if (test && test(cell))
                any.setHasMatched(true);
        }
    }
    // Different cells may meet different conditions. Without any-column conditions the list is
    // empty and the row passes.
    return std::all_of(m_matchAnyColumnFilters.cbegin(), m_matchAnyColumnFilters.cend(),
                       [](const VTFilterMatchAnyColumn& any) { return any.hasMatched(); });
}
