// Text-mode input over a byte source that the input drives: reads of any size up to the one
// asked for, interrupted reads, read errors and the end of the input, in any order.
//
// The characters are exactly those of a plain model of the rules over the bytes the source
// gave: CR dropped wherever it stands, Ctrl-Z ends the input; at the end (Ctrl-Z, end of
// input or an error) 0xFF with the stream ended, for good, with no read after it.

#include "files/textin.h"
#include "check.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fuzzer/FuzzedDataProvider.h>

namespace {

std::string model(const std::string &bytes) {
    std::string out;
    for (char b : bytes) {
        if (b == '\r')
            continue;
        if (b == '\x1a')
            break;
        out += b;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider plan(data, size);
    std::string given; // every byte the source handed over, in order
    bool over = false; // the source has said end, or failed
    dos::host::TextIn in([&](char *buf, size_t n) -> ssize_t {
        fz::require(!over, "no read after the end");
        std::memset(buf, 0, n); // the whole buffer offered must be there
        if (plan.remaining_bytes() == 0) {
            over = true;
            return 0;
        }
        switch (plan.ConsumeIntegralInRange<int>(0, 7)) {
        case 0:
            errno = EINTR;
            return -1;
        case 1:
            over = true;
            errno = EIO;
            return -1;
        }
        std::string bytes = plan.ConsumeBytesAsString(plan.ConsumeIntegralInRange<size_t>(1, n));
        std::memcpy(buf, bytes.data(), bytes.size());
        given += bytes;
        over = bytes.empty();
        return (ssize_t)bytes.size();
    });

    std::string got;
    bool ended = false;
    for (;;) {
        char c = in.get(ended);
        if (ended) {
            fz::require(c == '\xff', "0xFF at the end");
            break;
        }
        got += c;
        fz::require(got.size() <= size, "no more characters than bytes");
    }
    fz::require(got == model(given), "the characters of the text-mode rules");
    over = true;
    for (int i = 0; i < 2; i++) {
        char c = in.get(ended);
        fz::require(ended && c == '\xff', "ended for good");
    }
    return 0;
}
