// Conventional memory as DOS keeps it (internal to machine/): its layout and the memory
// control blocks (memory.cpp).
#pragma once

#include "machine/services.h"

namespace dos::machine {

constexpr uint16_t firstmcb = 0x0100; // the first memory control block
constexpr uint16_t memtop = 0xA000;   // conventional memory ends at 640 KiB

// One free block from firstmcb to memtop.
void mcbinit(Memory &m);
// A block of paras paragraphs for owner: noerror and its segment (after its MCB), or a DOS error
// with largest the biggest free block.
Err mcballoc(Memory &m, uint16_t paras, uint16_t owner, uint16_t &seg, uint16_t &largest);
Err mcbfree(Memory &m, uint16_t seg);
// Grows or shrinks the block at seg; on nomemory, largest is the most it could have.
Err mcbresize(Memory &m, uint16_t seg, uint16_t paras, uint16_t &largest);
void mcbfreeowner(Memory &m, uint16_t owner);
// Whether the chain from firstmcb to its 'Z' block is whole.
bool mcbchain(const Memory &m);

} // namespace dos::machine
