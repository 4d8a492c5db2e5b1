#pragma once

#include <QColor>
#include <QString>

// A line of text with the one attribute the message log needs: its colour.
struct VTAttributedString
{
    QString string;
    QColor foregroundColor;

    static VTAttributedString plain(const QString& text) { return {text, QColor(Qt::black)}; }
    static VTAttributedString error(const QString& text) { return {text, QColor(Qt::red)}; }

    friend bool operator==(const VTAttributedString&, const VTAttributedString&) = default;
};
