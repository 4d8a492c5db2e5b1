#include "VTUndecodedText.h"

#include <QStringDecoder>

QString VTUndecodedText::text() const
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString decoded = decoder.decode(m_bytes);
    if (decoded.isNull())
        decoded = QStringLiteral("");
    return decoded;
}

int VTUndecodedText::typeId()
{
    static const int id = [] {
        const QMetaType type = QMetaType::fromType<VTUndecodedText>();
        // Every place that reads a value as text (the display rules, copies, logs) reads it
        // as the text it shows.
        if (!QMetaType::hasRegisteredConverterFunction(type, QMetaType::fromType<QString>()))
            QMetaType::registerConverter<VTUndecodedText, QString>(&VTUndecodedText::text);
        return type.id();
    }();
    return id;
}

bool VTUndecodedText::isUndecodedText(const QVariant& value)
{
    return value.isValid() && value.metaType() == QMetaType::fromType<VTUndecodedText>();
}

QVariant VTUndecodedText::variant(const QByteArray& bytes)
{
    (void)typeId(); // the conversion to text is registered before any value is made
    return QVariant::fromValue(VTUndecodedText(bytes));
}
