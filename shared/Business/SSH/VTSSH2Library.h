#pragma once

#include "VTRuntimeLibrary.h"

#include <libssh2.h>

// The functions of libssh2 the tunnels use, from the library loaded the first time a
// tunnel connects rather than when the program starts: most runs never open a tunnel,
// and libssh2 brings the whole of libcrypto with it. Loaded and initialised once per
// process; every function is there when loaded() is true.
class VTSSH2Library : public VTRuntimeLibrary
{
public:
    // The process's one copy, loaded on first use.
    static const VTSSH2Library& shared();

    decltype(&::libssh2_session_init_ex) session_init_ex = nullptr;
    decltype(&::libssh2_session_free) session_free = nullptr;
    decltype(&::libssh2_session_set_blocking) session_set_blocking = nullptr;
    decltype(&::libssh2_session_set_timeout) session_set_timeout = nullptr;
    decltype(&::libssh2_session_handshake) session_handshake = nullptr;
    decltype(&::libssh2_session_hostkey) session_hostkey = nullptr;
    decltype(&::libssh2_session_last_error) session_last_error = nullptr;
    decltype(&::libssh2_session_last_errno) session_last_errno = nullptr;
    decltype(&::libssh2_session_block_directions) session_block_directions = nullptr;
    decltype(&::libssh2_session_disconnect_ex) session_disconnect_ex = nullptr;
    decltype(&::libssh2_session_callback_set) session_callback_set = nullptr;
    decltype(&::libssh2_keepalive_config) keepalive_config = nullptr;
    decltype(&::libssh2_keepalive_send) keepalive_send = nullptr;
    decltype(&::libssh2_userauth_list) userauth_list = nullptr;
    decltype(&::libssh2_userauth_authenticated) userauth_authenticated = nullptr;
    decltype(&::libssh2_userauth_password_ex) userauth_password_ex = nullptr;
    decltype(&::libssh2_userauth_keyboard_interactive_ex) userauth_keyboard_interactive_ex = nullptr;
    decltype(&::libssh2_channel_direct_tcpip_ex) channel_direct_tcpip_ex = nullptr;
    decltype(&::libssh2_channel_read_ex) channel_read_ex = nullptr;
    decltype(&::libssh2_channel_write_ex) channel_write_ex = nullptr;
    decltype(&::libssh2_channel_eof) channel_eof = nullptr;
    decltype(&::libssh2_channel_send_eof) channel_send_eof = nullptr;
    decltype(&::libssh2_channel_wait_closed) channel_wait_closed = nullptr;
    decltype(&::libssh2_channel_free) channel_free = nullptr;

private:
    VTSSH2Library();
};
