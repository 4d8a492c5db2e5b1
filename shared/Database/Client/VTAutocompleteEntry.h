#pragma once

#include <QIcon>
#include <QString>

#include <optional>

// One name the editor offers while the user types: a keyword, a function, a favourite
// query, or a schema, table, alias or column name. A plain value; copies share the icon.
class VTAutocompleteEntry
{
public:
    VTAutocompleteEntry() = default;
    VTAutocompleteEntry(QString text, std::optional<QString> textEscaped, QIcon icon, std::optional<QString> parent)
        : m_text(std::move(text)), m_textEscaped(std::move(textEscaped)), m_icon(std::move(icon)), m_parent(std::move(parent))
    {
    }

    // What is shown, matched against the typed word and sorted by.
    [[nodiscard]] const QString& text() const { return m_text; }
    void setText(const QString& text) { m_text = text; }
    // The name quoted as the engine wants it, or a favourite's SQL; none for keywords
    // and functions.
    [[nodiscard]] const std::optional<QString>& textEscaped() const { return m_textEscaped; }
    void setTextEscaped(const std::optional<QString>& text) { m_textEscaped = text; }
    [[nodiscard]] const QIcon& icon() const { return m_icon; }
    void setIcon(const QIcon& icon) { m_icon = icon; }
    // The label beside the entry: its kind ("keyword", "table"...) or the name's owner.
    [[nodiscard]] const std::optional<QString>& parent() const { return m_parent; }
    void setParent(const std::optional<QString>& parent) { m_parent = parent; }

private:
    QString m_text;
    std::optional<QString> m_textEscaped;
    QIcon m_icon;
    std::optional<QString> m_parent;
};

// Lists of tens of thousands of entries are grown and sorted by moving their bytes.
Q_DECLARE_TYPEINFO(VTAutocompleteEntry, Q_RELOCATABLE_TYPE);
