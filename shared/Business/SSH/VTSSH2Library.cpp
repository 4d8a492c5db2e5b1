/*
 * Binds libssh2's functions to member pointers at run time. The first shared() call builds the one
 * object: the base class gets the library's name, the symbols are resolved, then the library's own
 * initialisation runs. A failed initialisation is recorded through setFailure() rather than
 * thrown, so callers ask loaded() before they call through a pointer.
 */
#include "VTSSH2Library.h"

const VTSSH2Library& VTSSH2Library::shared()
{
    // C++ makes concurrent first callers wait until the constructor ends, so libssh2_init, which
    // is not thread-safe, runs once here.
    static const VTSSH2Library library;
    return library;
}

VTSSH2Library::VTSSH2Library()
    : VTRuntimeLibrary(QStringLiteral("ssh2"), 1)
{
    // Kept local because nothing calls it after construction.
    decltype(&::libssh2_init) init = nullptr;
    resolve(init, "libssh2_init");
    resolve(session_init_ex, "libssh2_session_init_ex");
    resolve(session_free, "libssh2_session_free");
    resolve(session_set_blocking, "libssh2_session_set_blocking");
    resolve(session_set_timeout, "libssh2_session_set_timeout");
    resolve(session_handshake, "libssh2_session_handshake");
    resolve(session_hostkey, "libssh2_session_hostkey");
    resolve(session_last_error, "libssh2_session_last_error");
    resolve(session_last_errno, "libssh2_session_last_errno");
    resolve(session_block_directions, "libssh2_session_block_directions");
    resolve(session_disconnect_ex, "libssh2_session_disconnect_ex");
    resolve(session_callback_set, "libssh2_session_callback_set");
    resolve(keepalive_config, "libssh2_keepalive_config");
    resolve(keepalive_send, "libssh2_keepalive_send");
    resolve(userauth_list, "libssh2_userauth_list");
    resolve(userauth_authenticated, "libssh2_userauth_authenticated");
    resolve(userauth_password_ex, "libssh2_userauth_password_ex");
    resolve(userauth_keyboard_interactive_ex, "libssh2_userauth_keyboard_interactive_ex");
    resolve(channel_direct_tcpip_ex, "libssh2_channel_direct_tcpip_ex");
    resolve(channel_read_ex, "libssh2_channel_read_ex");
    resolve(channel_write_ex, "libssh2_channel_write_ex");
    resolve(channel_eof, "libssh2_channel_eof");
    resolve(channel_send_eof, "libssh2_channel_send_eof");
    resolve(channel_wait_closed, "libssh2_channel_wait_closed");
    resolve(channel_free, "libssh2_channel_free");
    // The order matters: init may still be null unless loaded() holds, and && then skips the call.
    if (loaded() && init(0) != 0)
        setFailure(QStringLiteral("libssh2 could not be initialised."));
}
