/*
 * Holds the bounds an import must stay within and words the errors for passing them. Bounds is the
 * constant table of defaults and units; inForce() keeps a process-wide atomic copy, which limit()
 * reads and an Override changes for as long as it lives. Messages quote limit(), so they name the
 * bound in force, not the default.
 */
#include "VTImportLimits.h"

#include <QFileInfo>
#include <QLocale>

#include <atomic>

namespace {

// SQLite's longest string or blob, which bounds a row's record too (SQLITE_MAX_LENGTH as
// SQLite is built by default), its most columns (SQLITE_MAX_COLUMN can be raised no
// further), the nesting its own JSON functions take, and rows as a signed 32-bit count.
constexpr std::array<VTImportLimits::Bound, VTImportLimits::DimensionCount> Bounds{{
    {VTImportLimits::Dimension::ValueBytes, 1000000000, "bytes", "in one value"},
    {VTImportLimits::Dimension::RowCells, 32767, "cells", "in one row"},
    {VTImportLimits::Dimension::Depth, 1024, "levels", "of nesting"},
    {VTImportLimits::Dimension::Expansion, 16 * 1024 * 1024, "bytes", "of entity text"},
    {VTImportLimits::Dimension::LineBytes, 1000000000, "bytes", "in one row's text"},
    {VTImportLimits::Dimension::Rows, 2147483647, "rows", "in one file"},
}};

std::array<std::atomic<qint64>, VTImportLimits::DimensionCount>& inForce()
{
    static std::array<std::atomic<qint64>, VTImportLimits::DimensionCount> limits;
    // The initializer runs once, on the first call, and other threads arriving meanwhile wait for
    // it, so no caller reads an unfilled entry.
    static const bool filled = [] {
        for (const VTImportLimits::Bound& bound : Bounds)
            limits[size_t(bound.dimension)].store(bound.limit);
        return true;
    }();
    Q_UNUSED(filled);
    return limits;
}

QString number(qint64 count)
{
    // The fixed English locale groups digits alike on every machine: 32767 reads "32,767".
    return QLocale(QLocale::English).toString(count);
}

} // namespace

const std::array<VTImportLimits::Bound, VTImportLimits::DimensionCount>& VTImportLimits::defaults()
{
    return Bounds;
}

qint64 VTImportLimits::limit(Dimension dimension)
{
    // Relaxed order is enough, as no other data is published through the number.
    return inForce()[size_t(dimension)].load(std::memory_order_relaxed);
}

QString VTImportLimits::atLine(qint64 line)
{
    return QStringLiteral("at line %1").arg(number(std::max<qint64>(line, 1)));
}

QString VTImportLimits::who(const QString& path)
{
    return path.isEmpty() ? QStringLiteral("The text") : QStringLiteral("\u201C%1\u201D").arg(QFileInfo(path).fileName());
}

QString VTImportLimits::refusalText(Dimension dimension, const QString& who, const QString& place)
{
    // Indexed by position, so the table's rows must stand in the order of the Dimension values;
    // otherwise a message would take another bound's unit.
    const Bound& bound = Bounds[size_t(dimension)];
    const QString most = QStringLiteral("%1 %2").arg(number(limit(dimension)), QLatin1String(bound.unit));
    QString what;
    switch (dimension) {
    case Dimension::ValueBytes:
        what = QStringLiteral("the value %1 holds more than %2, the most an import takes in one value").arg(place, most);
        break;
    case Dimension::RowCells:
        what = QStringLiteral("the row %1 has more than %2, the most an import takes in one row").arg(place, most);
        break;
    case Dimension::Depth:
        what = QStringLiteral("the data %1 is nested more than %2 deep, the most an import takes").arg(place, most);
        break;
    case Dimension::Expansion:
        what = QStringLiteral("its entities add more than %1 of text, the most an import takes (%2)").arg(most, place);
        break;
    case Dimension::LineBytes:
        what = QStringLiteral("the row %1 takes more than %2 of text, the most an import takes in one row").arg(place, most);
        break;
    case Dimension::Rows:
        what = QStringLiteral("it holds more than %1, the most an import takes (%2)").arg(most, place);
        break;
    }
    return QStringLiteral("%1 cannot be imported: %2.").arg(who, what);
}

VTError VTImportLimits::refusal(Dimension dimension, const QString& who, const QString& place)
{
    VTError error(ErrorDomain, 0, refusalText(dimension, who, place));
    // Lets a caller tell which bound was passed without reading the text; the error code is 0 here
    // and in outOfMemory alike.
    error.setUserInfoValue(DimensionKey, int(dimension));
    return error;
}

VTError VTImportLimits::outOfMemory(const QString& who)
{
    // No more memory than this text is taken to say so.
    VTError error(ErrorDomain, 0,
                  QStringLiteral("%1 cannot be imported: there is not enough memory to read it. Nothing was imported.")
                      .arg(who));
    error.setUserInfoValue(OutOfMemoryKey, true);
    return error;
}

// Swaps in the new limit for every thread and keeps the old one in a single atomic step. Overrides
// of one dimension must end in reverse order: from 1024, A sets 10 and B sets 5; if A ends first
// it restores 1024, then B puts back 10, which stays.
VTImportLimits::Override::Override(Dimension dimension, qint64 limit)
    : m_dimension(dimension)
    , m_previous(inForce()[size_t(dimension)].exchange(limit))
{
}

VTImportLimits::Override::~Override()
{
    inForce()[size_t(m_dimension)].store(m_previous);
}
