#pragma once

#include <QColor>
#include <QString>

// One word of the SQL highlighter's colour lookup and the colour it is drawn in.
class HighlightKeywordEntry
{
public:
    HighlightKeywordEntry() = default;
    HighlightKeywordEntry(QString identifier, QColor color) : m_identifier(std::move(identifier)), m_color(color) {}

    [[nodiscard]] const QString& identifier() const { return m_identifier; }
    void setIdentifier(const QString& identifier) { m_identifier = identifier; }
    [[nodiscard]] const QColor& color() const { return m_color; }
    void setColor(const QColor& color) { m_color = color; }
    [[nodiscard]] QString description() const { return m_identifier; }

    friend bool operator==(const HighlightKeywordEntry&, const HighlightKeywordEntry&) = default;

private:
    QString m_identifier;
    QColor m_color;
};
