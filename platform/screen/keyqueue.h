// The keyboard as keys (internal to the platform): one queue of decoded keys fed from
// standard input, taken by the DOS machine's BIOS and DOS console reads and by the
// installer's line input alike, so that a key one of them looked at is there for the next.
#pragma once

#include <cstdint>

namespace dos::host {

// A key is its scan code in the high byte and its character in the low one, as the BIOS
// gives it (US layout). From a terminal, the sequences it sends for keys without a
// character (arrows, function keys, Home, End and the rest) are those keys with character
// 0, and a character of the terminal's character set is its CP866 byte (one CP866 lacks is
// no key); from a pipe or file every byte is one key, its character the byte itself.

// What the BIOS's buffer holds.
constexpr int keyroom = 15;

// The next key without taking it; nokey when none waits, endofinput at the end of the input.
int keypeek();
// Takes the key keypeek gives, if any.
void keytake();
// Puts a key at the end of the queue, as INT 16h/05h does; false when keyroom keys wait.
bool keystuff(uint16_t key);
// Drops the keys that wait, as INT 21h/0Ch does: those in the queue, and from a terminal
// those typed ahead; a pipe's or file's bytes are input still to come, not typed ahead.
void keyflush();
// Waits until standard input can be read or a signal comes, 100 ms at the most; false when
// it cannot be waited for (then it is at its end).
bool keywait();
// The next key, waiting for it (endofinput at the end), taken.
int keyget();

// Up to n bytes of standard input as they come, without editing: the characters of keys
// already in the queue, then the bytes read; waits for the first. 0 at the end of input.
int keybytes(char *buf, int n);

} // namespace dos::host
