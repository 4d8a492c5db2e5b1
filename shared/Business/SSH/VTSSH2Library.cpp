#include "VTSSH2Library.h"

#include "VTRuntimeLibrary.h"

const VTSSH2Library& VTSSH2Library::shared()
{
    static const VTSSH2Library library;
    return library;
}

VTSSH2Library::VTSSH2Library()
{
    VTRuntimeLibrary library(QStringLiteral("ssh2"), 1);
    decltype(&::libssh2_init) init = nullptr;
    library.resolve(init, "libssh2_init");
    library.resolve(session_init_ex, "libssh2_session_init_ex");
    library.resolve(session_free, "libssh2_session_free");
    library.resolve(session_set_blocking, "libssh2_session_set_blocking");
    library.resolve(session_set_timeout, "libssh2_session_set_timeout");
    library.resolve(session_handshake, "libssh2_session_handshake");
    library.resolve(session_hostkey, "libssh2_session_hostkey");
    library.resolve(session_last_error, "libssh2_session_last_error");
    library.resolve(session_block_directions, "libssh2_session_block_directions");
    library.resolve(session_disconnect_ex, "libssh2_session_disconnect_ex");
    library.resolve(knownhost_init, "libssh2_knownhost_init");
    library.resolve(knownhost_readline, "libssh2_knownhost_readline");
    library.resolve(knownhost_checkp, "libssh2_knownhost_checkp");
    library.resolve(knownhost_free, "libssh2_knownhost_free");
    library.resolve(userauth_list, "libssh2_userauth_list");
    library.resolve(userauth_authenticated, "libssh2_userauth_authenticated");
    library.resolve(userauth_password_ex, "libssh2_userauth_password_ex");
    library.resolve(userauth_keyboard_interactive_ex, "libssh2_userauth_keyboard_interactive_ex");
    library.resolve(channel_direct_tcpip_ex, "libssh2_channel_direct_tcpip_ex");
    library.resolve(channel_read_ex, "libssh2_channel_read_ex");
    library.resolve(channel_write_ex, "libssh2_channel_write_ex");
    library.resolve(channel_eof, "libssh2_channel_eof");
    library.resolve(channel_free, "libssh2_channel_free");
    if (!library.isUsable()) {
        m_errorText = library.errorText();
        return;
    }
    if (init(0) != 0) {
        m_errorText = QStringLiteral("libssh2 could not be initialised.");
        return;
    }
    m_loaded = true;
}
