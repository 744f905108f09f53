// The system's engine: libunicorn loaded on the first DOS program and kept to the end of the
// process.

#include "machine/cpu/engine.h"
#include "sys.h"

#include <dlfcn.h>

namespace dos::machine {

namespace {

// Looks up by name each library function the machine calls and fills one shared table, handed out
// only when every lookup succeeded.
template <typename F> bool symbol(void *lib, const char *name, F &f) {
    f = reinterpret_cast<F>(sys::dlsym(lib, name));
    return f != nullptr;
}

} // namespace

const Engine *engine() {
    static Engine e;
    // A static's initializer runs once, even with several threads calling, so a failed load is
    // remembered too and not tried again.
    static const bool loaded = [] {
        void *lib = sys::dlopen("libunicorn.so.2", RTLD_NOW | RTLD_LOCAL);
        e.bundled = false;
        // Stops at the first missing symbol, leaving e half filled; loaded is then false and
        // callers get nullptr.
        return lib && symbol(lib, "uc_open", e.open) && symbol(lib, "uc_close", e.close) &&
               symbol(lib, "uc_version", e.version) && symbol(lib, "uc_mem_map_ptr", e.map) &&
               symbol(lib, "uc_mmio_map", e.mmio) && symbol(lib, "uc_reg_read", e.read) &&
               symbol(lib, "uc_reg_write", e.write) &&
               symbol(lib, "uc_reg_read_batch", e.readbatch) &&
               symbol(lib, "uc_reg_write_batch", e.writebatch) &&
               symbol(lib, "uc_hook_add", e.hookadd) && symbol(lib, "uc_hook_del", e.hookdel) &&
               symbol(lib, "uc_emu_start", e.start) && symbol(lib, "uc_emu_stop", e.stop) &&
               symbol(lib, "uc_ctl", e.ctl);
    }();
    return loaded ? &e : nullptr;
}

} // namespace dos::machine
