// The CPU engine (internal to machine/): Unicorn's calls that the machine makes, from the
// engine built into the program or from the system's library, loaded on first use. The
// library is large, so a run with host programs only never loads it.
#pragma once

#include <unicorn/unicorn.h>

namespace dos::machine {

struct Engine {
    decltype(&uc_open) open;
    decltype(&uc_close) close;
    decltype(&uc_version) version; // major << 24 | minor << 16 | patch << 8 | extra
    decltype(&uc_mem_map_ptr) map;
    decltype(&uc_mmio_map) mmio;
    decltype(&uc_reg_read) read;
    decltype(&uc_reg_write) write;
    decltype(&uc_reg_read_batch) readbatch;
    decltype(&uc_reg_write_batch) writebatch;
    decltype(&uc_hook_add) hookadd;
    decltype(&uc_hook_del) hookdel;
    decltype(&uc_emu_start) start;
    decltype(&uc_emu_stop) stop;
    decltype(&uc_ctl) ctl;
    bool bundled; // built into the program, with the machine's own patches
};

// The engine, kept for the process; nullptr where the system's libunicorn cannot be had.
const Engine *engine();

} // namespace dos::machine
