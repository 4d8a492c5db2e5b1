#pragma once

#include <QList>
#include <QString>

// The differences between two texts, character by character (UTF-16 units), as the
// ordered runs of Myers' shortest edit script: the deleted and equal runs joined give
// the first text, the inserted and equal runs the second. Neighbouring runs are of
// different kinds, and no run is empty. Pure: any thread.
class VTTextDifference
{
public:
    enum class Kind { Delete, Insert, Equal };

    struct Run
    {
        Kind kind = Kind::Equal;
        QString text;

        friend bool operator==(const Run& a, const Run& b) { return a.kind == b.kind && a.text == b.text; }
    };

    VTTextDifference() = delete;

    [[nodiscard]] static QList<Run> diff(const QString& first, const QString& second);

    // The first text (deleted and equal runs) and the second (inserted and equal runs).
    [[nodiscard]] static QString firstText(const QList<Run>& runs);
    [[nodiscard]] static QString secondText(const QList<Run>& runs);
    // Every run's text in order.
    [[nodiscard]] static QString mergedText(const QList<Run>& runs);
};
