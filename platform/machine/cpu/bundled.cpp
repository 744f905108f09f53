// The bundled engine: Unicorn linked into the program, so that it needs no library at run
// time and runs with the machine's own patches to the engine.

#include "machine/cpu/engine.h"

namespace dos::machine {

const Engine *engine() {
    static const Engine e{uc_open,
                          uc_close,
                          uc_version,
                          uc_mem_map_ptr,
                          uc_mmio_map,
                          uc_reg_read,
                          uc_reg_write,
                          uc_reg_read_batch,
                          uc_reg_write_batch,
                          uc_hook_add,
                          uc_hook_del,
                          uc_emu_start,
                          uc_emu_stop,
                          uc_ctl,
                          true};
    return &e;
}

} // namespace dos::machine
