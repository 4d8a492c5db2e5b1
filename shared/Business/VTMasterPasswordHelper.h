#pragma once

#include "VTKeychainStringStore.h"

#include <QString>

// The application's master password. The keychain item never holds the password
// itself, only a salted PBKDF2-HMAC-SHA256 record of it ("pbkdf2-sha256$<iterations>$
// <salt>$<key>", Base64), so the password is checked by deriving the key again and
// comparing in constant time. An empty item, like no item, means no password.
class VTMasterPasswordHelper
{
public:
    static inline const QString KeychainKey = QStringLiteral("com.veltrano.tabulo.osx.masterpassword");
    static constexpr int DefaultIterations = 600000;

    static VTMasterPasswordHelper& sharedInstance();

    // Starts with no password, then takes over what the keychain item holds (without
    // writing it back). An item that is not a record of ours is ignored.
    explicit VTMasterPasswordHelper(VTKeychainStringStore store = VTKeychainStringStore());

    // The same as setMasterPassword(password, true).
    bool setMasterPassword(const QString& password);
    // Keeps a record of `password`; with `save` also writes it to the keychain. A null
    // string removes the password (and with `save` the item); an empty one is kept as
    // the empty text, which means no password. False when the keychain write failed
    // (logged); the password is then in force for this run only.
    bool setMasterPassword(const QString& password, bool save);

    [[nodiscard]] bool hasMasterPassword() const { return !m_record.isEmpty(); }
    // Case-sensitive; false when no password is set.
    [[nodiscard]] bool isMasterPassword(const QString& candidate) const;
    // The record in force, empty when there is no password.
    [[nodiscard]] const QString& masterPasswordRecord() const { return m_record; }

    // A fresh record with a random salt; the empty password gives the empty text.
    [[nodiscard]] static QString recordForPassword(const QString& password, int iterations = DefaultIterations);
    // Whether `candidate` derives the key of `record`; false for anything not a record.
    [[nodiscard]] static bool recordMatches(const QString& record, const QString& candidate);
    [[nodiscard]] static bool isValidRecord(const QString& record);

private:
    VTKeychainStringStore m_store;
    QString m_record;
};
