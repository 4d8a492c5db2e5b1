#pragma once

#include "VTError.h"

#include <QString>

// Strings kept in the user's keychain (the Secret Service) as generic-password items:
// the service is the application's identifier, the account is the key. Never falls
// back to a plain-text file. Callable from any thread; each call blocks its caller
// while the keychain answers on a thread of its own (no event loop runs in the caller).
class VTKeychainStringStore
{
public:
    static inline const QString ErrorDomain = QStringLiteral("com.veltrano.tabulo.keychain");
    enum ErrorCode { EntryNotFound = 1, AccessDenied = 2, NoBackendAvailable = 3, OtherError = 4 };

    // The service name: the user-defaults key "KeychainServiceName" when set, else
    // the application's identifier.
    static QString defaultService();

    explicit VTKeychainStringStore(QString service = defaultService());

    [[nodiscard]] const QString& service() const { return m_service; }

    bool setString(const QString& value, const QString& key, VTError* error = nullptr) const;
    // The stored text; a null string when there is no item (then `error`, when given,
    // holds EntryNotFound) or the keychain failed.
    [[nodiscard]] QString stringForKey(const QString& key, VTError* error = nullptr) const;
    // Removing an item that does not exist succeeds.
    bool removeItemForKey(const QString& key, VTError* error = nullptr) const;

private:
    QString m_service;
};
