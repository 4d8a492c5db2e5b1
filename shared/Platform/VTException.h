#pragma once

#include <QString>
#include <exception>
#include <string>

// A programming error: an abstract operation called, an invariant broken.
class VTException : public std::exception
{
public:
    VTException(QString name, QString reason);

    [[nodiscard]] const QString& name() const { return m_name; }
    [[nodiscard]] const QString& reason() const { return m_reason; }
    [[nodiscard]] const char* what() const noexcept override { return m_what.c_str(); }

    static inline const QString InternalInconsistency = QStringLiteral("NSInternalInconsistencyException");
    static inline const QString InvalidArgument = QStringLiteral("NSInvalidArgumentException");

    // Thrown by every abstract operation of an engine-neutral base class:
    // "You must override <operation> in a subclass".
    [[noreturn]] static void mustOverride(const QString& operation);

private:
    QString m_name;
    QString m_reason;
    std::string m_what;
};
