/*
 * Turns the edit script of two texts into runs by merging neighbouring units of the same kind, and
 * rebuilds either text from such runs. The library compares vectors of UTF-16 units, so both texts
 * are copied into vectors first.
 */
#include "VTTextDifference.h"

#include <dtl/dtl.hpp>

#include <vector>

namespace {

std::vector<char16_t> units(const QString& text)
{
    return std::vector<char16_t>(reinterpret_cast<const char16_t*>(text.utf16()),
                                 reinterpret_cast<const char16_t*>(text.utf16()) + text.size());
}

// Equal runs belong to both texts, so they are kept whichever side is asked for.
QString joined(const QList<VTTextDifference::Run>& runs, VTTextDifference::Kind left)
{
    QString text;
    for (const VTTextDifference::Run& run : runs)
        if (run.kind == left || run.kind == VTTextDifference::Kind::Equal)
            text += run.text;
    return text;
}

} // namespace

QList<VTTextDifference::Run> VTTextDifference::diff(const QString& first, const QString& second)
{
    QList<Run> runs;
    // Opens a run only when the kind changes: "abc" against "abd" gives Equal "ab", Delete "c",
    // Insert "d".
    const auto append = [&runs](Kind kind, QChar c) {
        if (runs.isEmpty() || runs.last().kind != kind)
            runs.append(Run{kind, QString()});
        runs.last().text += c;
    };
    // The library needs at least one side with an element to walk.
    if (first.isEmpty() || second.isEmpty()) {
        // With one side empty the other is a single run; with both empty the list stays empty, so
        // no empty run arises.
        if (!first.isEmpty())
            runs.append(Run{Kind::Delete, first});
        if (!second.isEmpty())
            runs.append(Run{Kind::Insert, second});
        return runs;
    }
    dtl::Diff<char16_t, std::vector<char16_t>> difference(units(first), units(second));
    difference.compose();
    // The sequence has one element for each unit, common ones included, which is why the equal
    // text can be rebuilt from it.
    for (const auto& [unit, info] : difference.getSes().getSequence()) {
        const Kind kind = info.type == dtl::SES_DELETE ? Kind::Delete
                        : info.type == dtl::SES_ADD    ? Kind::Insert
                                                       : Kind::Equal;
        append(kind, QChar(unit));
    }
    return runs;
}

QString VTTextDifference::firstText(const QList<Run>& runs)
{
    return joined(runs, Kind::Delete);
}

QString VTTextDifference::secondText(const QList<Run>& runs)
{
    return joined(runs, Kind::Insert);
}

QString VTTextDifference::mergedText(const QList<Run>& runs)
{
    QString text;
    for (const Run& run : runs)
        text += run.text;
    return text;
}
