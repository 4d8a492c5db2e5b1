/*
 * Binds libmagic's functions at run time: the constructor resolves each pointer from its C name, a
 * string the compiler cannot check, when shared() first runs.
 */
#include "MagicLibrary.h"

const MagicLibrary& MagicLibrary::shared()
{
    static const MagicLibrary library;
    return library;
}

MagicLibrary::MagicLibrary()
    : VTRuntimeLibrary(QStringLiteral("magic"), 1)
{
    resolve(open, "magic_open");
    resolve(load, "magic_load");
    resolve(loadBuffers, "magic_load_buffers");
    resolve(buffer, "magic_buffer");
    resolve(close, "magic_close");
    resolve(setflags, "magic_setflags");
    resolve(getpath, "magic_getpath");
    resolve(version, "magic_version");
}
