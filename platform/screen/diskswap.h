// The disk swap by the user's hand (internal to the platform): the next image of every drive
// that has more than one (files/image.h's swapimages), asked for by Ctrl-F4 as the terminal
// sends it, or by SIGUSR1 from another shell where the terminal sends no Ctrl-F4 of its own
// (the Linux console). Either is taken by the platform and never reaches the program as a key.
#pragma once

#include <cstdint>
#include <string>

namespace dos::host {

// Whether a CSI sequence's parameter bytes and final byte are Ctrl-F4 (xterm's ESC [ 1 ; 5 S,
// rxvt's ESC [ 14 ^); when they are, the swap is made.
bool swapbykey(const std::string &params, uint8_t final);
// From now on SIGUSR1 asks for a swap, made at the next look at the keyboard.
void watchswaps();
// Makes the swap SIGUSR1 asked for, if it did.
void takeswaps();

} // namespace dos::host
