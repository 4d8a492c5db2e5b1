/*
 * Decides per column whether imported values are numbers or text, whether NULLs occur and how long
 * the longest value is. typesForDataRows turns the rows into columns and hands each one to
 * typeForColumnData, which makes a single pass and skips NULLs before testing or measuring
 * anything.
 */
#include "VTDataTypeDetector.h"

#include "MachTimer.h"
#include "VTLogHelper.h"

#include <QLocale>

#include <cmath>
#include <mutex>
#include <optional>

bool VTDataTypeDetector::isNullText(const QString& text)
{
    return text.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0
        || text.compare(QLatin1String("<NULL>"), Qt::CaseInsensitive) == 0;
}

bool VTDataTypeDetector::isNullUTF8Text(QByteArrayView utf8)
{
    // Only ASCII letters fold to the letters of NULL, so comparing bytes is the same rule.
    const auto equalsIgnoringCase = [utf8](const char* lowercase) {
        // Runs over the length of the input, not of the literal, so the sizes must be matched
        // before this is called.
        for (qsizetype i = 0; i < utf8.size(); ++i) {
            const char c = utf8.at(i);
            if ((c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c) != lowercase[i])
                return false;
        }
        return true;
    };
    return (utf8.size() == 4 && equalsIgnoringCase("null")) || (utf8.size() == 6 && equalsIgnoringCase("<null>"));
}

QList<VTDataTypeDetectorResult> VTDataTypeDetector::typesForDataRows(const QList<QVariantList>& rows)
{
    if (rows.isEmpty())
        return {};
    const auto timer = MachTimer::startTimer();
    // The first row sets the column count: extra values in later rows are ignored, and missing
    // ones count as null.
    const qsizetype columns = rows.first().size();
    QList<VTDataTypeDetectorResult> results(columns);
    // The columns are independent; the lock keeps the list safe should they ever be
    // spread over threads.
    std::mutex resultsLock;
    for (qsizetype c = 0; c < columns; ++c) {
        QVariantList column;
        column.reserve(rows.size());
        for (const QVariantList& row : rows)
            column.append(c < row.size() ? row.at(c) : QVariant());
        const VTDataTypeDetectorResult result = typeForColumnData(column);
        const std::lock_guard lock(resultsLock);
        results[c] = result;
    }
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("typesForDataRows (%ld rows) took %0.2f"),
                                             qint64(rows.size()), double(timer->elapsedSeconds()));
    return results;
}

VTDataTypeDetectorResult VTDataTypeDetector::typeForColumnData(const QVariantList& values)
{
    const QLocale locale;
    const QString decimalPoint = locale.decimalPoint();
    bool allowsNulls = false;
    // Unset until the first non-NULL value, then true while every value parses; one failure makes
    // it false for good.
    std::optional<bool> numeric;
    bool decimal = false;
    quint64 longest = 0;
    for (const QVariant& value : values) {
        if (!value.isValid() || value.isNull()) {
            allowsNulls = true;
            continue;
        }
        const QString text = value.toString();
        if (isNullText(text)) {
            allowsNulls = true;
            continue;
        }
        if (numeric.value_or(true)) {
            // One leading dollar sign is ignored for parsing, so "$12" counts as numeric, though
            // its measured length is still 3.
            const QString number = text.startsWith(QLatin1Char('$')) ? text.mid(1) : text;
            bool ok = false;
            const double parsed = locale.toDouble(number, &ok);
            // Infinities and NaN are words, not numbers a column can hold.
            numeric = ok && std::isfinite(parsed);
            if (!decimal && number.contains(decimalPoint))
                decimal = true;
        }
        // Measured even after number parsing has stopped, because text columns need the length
        // too.
        longest = std::max<quint64>(longest, quint64(text.size()));
    }
    VTDataTypeDetectorResult result;
    // A column with only NULLs, or no values, never set the flag and so becomes a string column of
    // length 0.
    const bool isNumeric = numeric.value_or(false);
    result.setDataType(isNumeric ? VTDataTypeDetectorResult::NumericType : VTDataTypeDetectorResult::StringType);
    // The decimal flag may come from a column that later proved to be text: with a point as
    // separator, "2.5" then "abc" gives string, not decimal.
    result.setIsDecimal(isNumeric && decimal);
    result.setAllowsNulls(allowsNulls);
    result.setMaxLength(longest);
    return result;
}
