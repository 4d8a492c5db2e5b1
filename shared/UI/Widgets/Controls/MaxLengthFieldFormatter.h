#pragma once

#include <QValidator>
#include <QVariant>

#include <limits>

// Limits how many characters (UTF-16 units) a text field takes; an edit that would go
// past the limit, typed or pasted, is refused whole. Separator fields use a limit of 1.
class MaxLengthFieldFormatter : public QValidator
{
    Q_OBJECT
public:
    explicit MaxLengthFieldFormatter(QObject* parent = nullptr);

    void setMaximumLength(qint32 maxLength) { m_maxLength = maxLength; }
    [[nodiscard]] qint32 maximumLength() const { return m_maxLength; }

    // The value is the text itself, both ways.
    [[nodiscard]] QString stringForObjectValue(const QVariant& value) const;
    bool getObjectValue(QVariant* value, const QString& string, QString* errorDescription) const;
    [[nodiscard]] bool isPartialStringValid(const QString& partialString) const;

    State validate(QString& input, int& pos) const override;

private:
    qint32 m_maxLength = std::numeric_limits<qint32>::max();
};
