// INT 21h's calls (internal to machine/): the table by AH and the handlers of the core's
// calls in it; the file services' handlers are in filecalls.h.
#pragma once

#include "machine/kernel/core.h"

namespace dos::machine {

// INT 21h: the call AH names served, or DOS 5's answer to a function it does not define.
Call int21(Core &c);
// A call that failed: CF set, AX the code, and the code kept for 59h.
Call fail(Machine &m, Err code);
// A call that went through: CF clear.
Call done(Machine &m);
// A call that ends the program abnormally: why says what.
Call fault(Machine &m, const char *why);

// A call's handler, found in the table by AH.
using Serve = Call (*)(Core &);
// The handler of AH, or nullptr when DOS 5 defines no such function.
Serve service(uint8_t ah);

// The extended error (59h) that DOS gives with an error: class, suggested action, locus.
struct Exterror {
    uint8_t cls = 0, action = 0, locus = 0;
};
Exterror exterror(Err code);

// Process, console, memory, time and information calls (int21.cpp).
Call quit(Core &c);       // 00h
Call getkey(Core &c);     // 01h, 07h, 08h
Call putchar(Core &c);    // 02h
Call auxin(Core &c);      // 03h
Call auxout(Core &c);     // 04h, 05h
Call direct(Core &c);     // 06h
Call print(Core &c);      // 09h
Call readline(Core &c);   // 0Ah
Call keystatus(Core &c);  // 0Bh
Call flushthen(Core &c);  // 0Ch
Call vectors(Core &c);    // 25h, 35h
Call parse(Core &c);      // 29h
Call datetime(Core &c);   // 2Ah-2Dh
Call version(Core &c);    // 30h
Call keep(Core &c);       // 31h
Call breakstate(Core &c); // 33h
Call country(Core &c);    // 38h
Call memory(Core &c);     // 48h, 49h, 4Ah
Call quitcode(Core &c);   // 4Ch
Call childcode(Core &c);  // 4Dh
Call setpsp(Core &c);     // 50h
Call getpsp(Core &c);     // 51h, 62h
Call lasterror(Core &c);  // 59h

// PSPs a program makes (psp.cpp).
Call newpsp(Core &c);   // 26h
Call childpsp(Core &c); // 55h

// DOS's data and the calls on it (sysinfo.cpp).
Call nothing(Core &c);       // 0Dh, 64h: nothing to do here
Call cpmnull(Core &c);       // 18h, 1Dh, 1Eh, 20h
Call allocinfo(Core &c);     // 1Bh, 1Ch
Call dpb(Core &c);           // 1Fh, 32h
Call setverify(Core &c);     // 2Eh
Call indosflag(Core &c);     // 34h
Call switchchar(Core &c);    // 37h
Call listoflists(Core &c);   // 52h
Call bpbtodpb(Core &c);      // 53h
Call getverify(Core &c);     // 54h
Call allocstrategy(Core &c); // 58h
Call server(Core &c);        // 5Dh
Call network(Core &c);       // 5Eh, 5Fh
Call dbcstable(Core &c);     // 63h
Call countryinfo(Core &c);   // 65h
Call codepages(Core &c);     // 66h
Call serial(Core &c);        // 69h

} // namespace dos::machine
