#pragma once

#include "VTRuntimeLibrary.h"

#include <magic.h>

// The functions of libmagic that name the kind of a blob, from the library loaded the
// first time a blob is looked at rather than when the program starts.
// Every function is there when loaded() is true.
class MagicLibrary : public VTRuntimeLibrary
{
public:
    // The process's one copy, loaded on first use.
    static const MagicLibrary& shared();

    decltype(&::magic_open) open = nullptr;
    decltype(&::magic_load) load = nullptr;
    decltype(&::magic_load_buffers) loadBuffers = nullptr;
    decltype(&::magic_buffer) buffer = nullptr;
    decltype(&::magic_close) close = nullptr;
    decltype(&::magic_setflags) setflags = nullptr;
    decltype(&::magic_getpath) getpath = nullptr;
    decltype(&::magic_version) version = nullptr;

private:
    MagicLibrary();
};
