// The program's registers, read from the engine and written back in one call each.

#include "machine/cpu/registers.h"

namespace dos::machine {

namespace {

// The registers an INT hands over, read and written in one call each: one read apiece cost
// a quarter of a run that makes many DOS calls.
int regid[] = {UC_X86_REG_AX, UC_X86_REG_BX, UC_X86_REG_CX, UC_X86_REG_DX,    UC_X86_REG_SI,
               UC_X86_REG_DI, UC_X86_REG_BP, UC_X86_REG_SP, UC_X86_REG_CS,    UC_X86_REG_DS,
               UC_X86_REG_ES, UC_X86_REG_SS, UC_X86_REG_IP, UC_X86_REG_EFLAGS};
constexpr int nregs = 14, flagsreg = 13;

uint16_t *field(Regs &r, int i) {
    static constexpr uint16_t Regs::*f[] = {&Regs::ax, &Regs::bx, &Regs::cx, &Regs::dx, &Regs::si,
                                            &Regs::di, &Regs::bp, &Regs::sp, &Regs::cs, &Regs::ds,
                                            &Regs::es, &Regs::ss, &Regs::ip};
    return &(r.*f[i]);
}

} // namespace

void readregs(const Engine *eng, uc_engine *uc, Regs &r) {
    void *vals[nregs];
    for (int i = 0; i < flagsreg; i++)
        vals[i] = field(r, i); // the engine writes 16 bits of a 16-bit register
    uint32_t fl = 0;
    vals[flagsreg] = &fl;
    eng->readbatch(uc, regid, vals, nregs);
    r.flags = (uint16_t)fl;
}

void writeregs(const Engine *eng, uc_engine *uc, const Regs &was, Regs &now, bool all) {
    int ids[nregs];
    void *vals[nregs];
    int n = 0;
    for (int i = 0; i < flagsreg - 1; i++)
        if (all || *field(now, i) != *field(const_cast<Regs &>(was), i)) {
            ids[n] = regid[i];
            vals[n++] = field(now, i);
        }
    uint32_t fl = (uint32_t)(now.flags | 0x0002);
    if (all || now.flags != was.flags) {
        ids[n] = UC_X86_REG_EFLAGS;
        vals[n++] = &fl;
    }
    if (n > 0)
        eng->writebatch(uc, ids, vals, n);
}

} // namespace dos::machine
