#pragma once

#include <QList>
#include <QString>

// The differences between two texts, character by character (UTF-16 units), as the
// ordered runs of Myers' shortest edit script. The delete and equal runs joined give
// the first text back, the insert and equal runs the second; neighbouring runs never
// share an operation. There is no time limit: the script is always the shortest one.
class VTTextDiff
{
public:
    VTTextDiff() = delete;

    enum class Operation { Delete, Insert, Equal };

    struct Run
    {
        Operation operation;
        QString text;

        friend bool operator==(const Run& a, const Run& b) = default;
    };

    [[nodiscard]] static QList<Run> diff(const QString& before, const QString& after);
};
