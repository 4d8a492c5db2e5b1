// Libraries loaded while the program runs: the tunnels' libssh2 and the master password's
// libcrypto are not in the process until a feature asks for them, and a library that
// cannot serve says why.
#include "VTCryptoLibrary.h"
#include "VTRuntimeLibrary.h"
#include "VTSSH2Library.h"

#include <QFile>

#include <gtest/gtest.h>

namespace {

// The kernel lists the path of each mapped file here, so a library is found whichever way it was
// loaded. If the list cannot be opened, the answer is false.
bool isMapped(const char* library)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(library);
}

} // namespace

TEST(RuntimeLibraryTest, SSHAndCryptographyAreLoadedOnlyWhenFirstNeeded)
{
    // Holds only while nothing in the process has loaded either library, so this test has to run
    // before others that use them, including the one below.
    ASSERT_FALSE(isMapped("libssh2.so"));
    ASSERT_FALSE(isMapped("libcrypto.so"));

    const VTCryptoLibrary& crypto = VTCryptoLibrary::shared();
    ASSERT_TRUE(crypto.loaded()) << qPrintable(crypto.errorText());
    EXPECT_TRUE(crypto.errorText().isEmpty());
    EXPECT_TRUE(isMapped("libcrypto.so"));
    // The order matters: libssh2 may itself be linked against libcrypto, and loading it first
    // could bring both in.
    EXPECT_FALSE(isMapped("libssh2.so"));

    const VTSSH2Library& ssh2 = VTSSH2Library::shared();
    ASSERT_TRUE(ssh2.loaded()) << qPrintable(ssh2.errorText());
    EXPECT_TRUE(isMapped("libssh2.so"));
    EXPECT_EQ(&VTSSH2Library::shared(), &ssh2);
}

TEST(RuntimeLibraryTest, SaysWhyALibraryCannotServe)
{
    VTRuntimeLibrary missing(QStringLiteral("tabulo-no-such-library"), 7);
    void (*function)() = nullptr;
    // Resolving from a library that was not found leaves the pointer null, and the reason stays in
    // errorText().
    missing.resolve(function, "anything");
    EXPECT_EQ(function, nullptr);
    EXPECT_FALSE(missing.loaded());
    EXPECT_TRUE(missing.errorText().contains(QStringLiteral("tabulo-no-such-library")))
        << qPrintable(missing.errorText());

    VTRuntimeLibrary lacking(QStringLiteral("ssh2"), 1);
    int (*init)(int) = nullptr;
    int (*absent)() = nullptr;
    lacking.resolve(init, "libssh2_init");
    EXPECT_TRUE(lacking.loaded());
    EXPECT_TRUE(lacking.errorText().isEmpty());
    // One absent function makes the whole library count as not loaded, though init keeps its
    // address. Callers therefore have to check loaded() after the last resolve(), not after the
    // first.
    lacking.resolve(absent, "libssh2_no_such_function");
    EXPECT_NE(init, nullptr);
    EXPECT_EQ(absent, nullptr);
    EXPECT_FALSE(lacking.loaded());
    EXPECT_TRUE(lacking.errorText().endsWith(QStringLiteral("lacks libssh2_no_such_function.")))
        << qPrintable(lacking.errorText());
}
