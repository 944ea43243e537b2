#!/usr/bin/env python3
"""Writes golden_frames.h: the fade weights and blended frames of a few tick
schedules, computed from the definition of the arithmetic with exact rationals
and nothing of the C++ code.

The arithmetic: every operation is exact and then rounded to nearest, ties to
even, to the 64-bit significand of the x87 extended format; a stored weight or
a blended sum is then rounded again to a double; a byte is that double rounded
to the nearest integer, ties to even.
  weight' = double(weight - elapsed * rate), rate = 0.0007 in the format; 0 if below 0
  byte    = round(double((1 - w) * source + w * previous))
The same steps with 113 bits (IEEE quad) and with 53 (double) show where those
formats give another byte; a few such bytes of each frame are written in the
clear, beside a digest of the whole frame.

Every tick's weight is in the table. Frames are digested for every tick of the
short schedules; in the long ones for every tick whose weight puts some w d
(d = 1..255) within 2^-40 of a half-integer, where a format's roundings can
decide a byte, and for every 25th tick besides.

Usage: make_frames.py [OUTPUT]   (run once; takes a few minutes on a few cores)
"""

import hashlib
import os
import sys
from fractions import Fraction
from multiprocessing import Pool

EXTENDED, QUAD, DOUBLE = 64, 113, 53
WIDTH, HEIGHT = 640, 160
FRAME_BYTES = WIDTH * HEIGHT * 3
CLEAR_BYTES_PER_FRAME = 3


def round_to_bits(x: Fraction, bits: int) -> Fraction:
    """x rounded to `bits` significant bits, ties to even; doubles keep their subnormal step."""
    if x == 0:
        return x
    sign = -1 if x < 0 else 1
    x = abs(x)
    e = x.numerator.bit_length() - x.denominator.bit_length()
    if Fraction(2) ** e > x:
        e -= 1
    assert Fraction(2) ** e <= x < Fraction(2) ** (e + 1)
    step = e - bits + 1
    if bits == DOUBLE:
        step = max(step, -1074)
    quantum = Fraction(2) ** step
    return sign * round(x / quantum) * quantum  # Fraction's round() takes ties to even


def int_round_to_bits(n: int, scale: int, bits: int) -> int:
    """round_to_bits(n / 2^scale) * 2^scale for an integer n >= 0, in integers."""
    shift = n.bit_length() - bits
    if bits == DOUBLE:
        shift = max(shift, scale - 1074)
    if shift <= 0:
        return n
    quotient, remainder = n >> shift, n & ((1 << shift) - 1)
    half = 1 << (shift - 1)
    if remainder > half or (remainder == half and quotient & 1):
        quotient += 1
    return quotient << shift


def int_round_to_integer(n: int, scale: int) -> int:
    quotient, remainder = n >> scale, n & ((1 << scale) - 1)
    half = 1 << (scale - 1)
    if remainder > half or (remainder == half and quotient & 1):
        quotient += 1
    return quotient


def rate(bits: int) -> Fraction:
    return round_to_bits(Fraction("0.0007"), bits)


def next_weight(weight: Fraction, elapsed: int, bits: int) -> Fraction:
    formed = round_to_bits(weight - round_to_bits(elapsed * rate(bits), bits), bits)
    stored = round_to_bits(formed, DOUBLE)
    return stored if stored >= 0 else Fraction(0)


def byte_table(weight: Fraction, bits: int) -> bytes:
    """The blended byte of every pair, at index previous * 256 + source."""
    one_minus = round_to_bits(1 - weight, bits)
    firsts = [round_to_bits(one_minus * s, bits) for s in range(256)]
    seconds = [round_to_bits(weight * p, bits) for p in range(256)]
    scale = max(max(t.denominator.bit_length() for t in firsts + seconds) - 1, 1)
    firsts = [int(t * 2**scale) for t in firsts]
    seconds = [int(t * 2**scale) for t in seconds]
    table = bytearray(65536)
    for p in range(256):
        second = seconds[p]
        for s in range(256):
            total = int_round_to_bits(firsts[s] + second, scale, bits)
            table[p * 256 + s] = int_round_to_integer(int_round_to_bits(total, scale, DOUBLE), scale) & 0xFF
    return bytes(table)


def check_integer_rounding():
    """The integer forms agree with the rational one."""
    import random
    generator = random.Random(5)
    for _ in range(20000):
        scale = generator.randrange(1, 200)
        n = generator.getrandbits(generator.randrange(1, 140))
        if generator.random() < 0.3:  # exact ties
            n |= 1 << generator.randrange(0, 70)
            n &= ~((1 << generator.randrange(0, 60)) - 1)
        for bits in (EXTENDED, QUAD, DOUBLE):
            assert Fraction(int_round_to_bits(n, scale, bits), 2**scale) == round_to_bits(Fraction(n, 2**scale), bits)
        assert int_round_to_integer(n, scale) == round(Fraction(n, 2**scale))


def xorshift32(state: int) -> int:
    state ^= (state << 13) & 0xFFFFFFFF
    state ^= state >> 17
    state ^= (state << 5) & 0xFFFFFFFF
    return state


def input_frames():
    """Source and previous frames: every byte pair once, then xorshift32 bytes."""
    source, previous = bytearray(FRAME_BYTES), bytearray(FRAME_BYTES)
    for i in range(65536):
        source[i], previous[i] = i & 0xFF, i >> 8
    state = 2463534242
    for i in range(65536, FRAME_BYTES):
        state = xorshift32(state)
        source[i], previous[i] = state & 0xFF, (state >> 8) & 0xFF
    return bytes(source), bytes(previous)


SOURCE, PREVIOUS = input_frames()
PAIRS = [p * 256 + s for s, p in zip(SOURCE, PREVIOUS)]


def frame(weight: Fraction):
    """The shown frame's digest and the pairs where quad or double would show another byte."""
    if weight == 0:
        return hashlib.sha256(SOURCE).hexdigest()[:16], [], 0
    table = byte_table(weight, EXTENDED)
    shown = bytes(map(table.__getitem__, PAIRS))
    quad, double = byte_table(weight, QUAD), byte_table(weight, DOUBLE)
    differing = [k for k in range(65536) if table[k] != quad[k]] + \
                [k for k in range(65536) if table[k] != double[k] and table[k] == quad[k]]
    clear = [(k & 0xFF, k >> 8, table[k]) for k in differing[:CLEAR_BYTES_PER_FRAME]]
    return hashlib.sha256(shown).hexdigest()[:16], clear, len(differing)


def near_a_tie(weight: Fraction) -> bool:
    for d in range(1, 256):
        x = weight * d
        if abs(x - (x.numerator // x.denominator) - Fraction(1, 2)) <= Fraction(1, 2**40):
            return True
    return False


def digested(weights):
    """Which ticks of a schedule get a frame digest."""
    if len(weights) <= 100:
        return [True] * len(weights)
    return [i % 25 == 0 or i == len(weights) - 1 or (w != 0 and near_a_tie(w)) for i, w in enumerate(weights)]


def schedule_ticks(start, elapsed_list):
    ticks, now = [], start
    for elapsed in elapsed_list:
        now = (now + elapsed) & 0xFFFFFFFF
        ticks.append(now)
    return ticks


def until_faded(start, gaps):
    """Tick times from start with the gaps drawn in turn, until the weight reaches 0."""
    elapsed_list, weight = [], Fraction(1)
    for gap in gaps:
        elapsed_list.append(gap)
        weight = next_weight(weight, gap, EXTENDED)
        if weight == 0:
            break
    return schedule_ticks(start, elapsed_list)


def slips(seed, low, high, one_in):
    """1 ms ticks, and now and then (one tick in `one_in`) a slip of low..high ms."""
    state = seed
    while True:
        state = xorshift32(state)
        if state % one_in == 0:
            state = xorshift32(state)
            yield low + state % (high - low + 1)
        else:
            yield 1


def repeat(*parts):
    for count, gap in parts:
        for _ in range(count):
            yield gap
    while True:
        yield parts[-1][1]


LONG_AFTER_BOOT = 3_600_000
SCHEDULES = [
    ("even 1 ms ticks", LONG_AFTER_BOOT, lambda s: until_faded(s, repeat((1, 1)))),
    ("1 ms ticks slipping by 2 or 3 ms", LONG_AFTER_BOOT, lambda s: until_faded(s, slips(7, 2, 3, 8))),
    ("slips of 2 to 50 ms", LONG_AFTER_BOOT, lambda s: until_faded(s, slips(11, 2, 50, 1))),
    ("even 16 ms ticks", LONG_AFTER_BOOT, lambda s: until_faded(s, repeat((1, 16)))),
    ("even 46 ms ticks", LONG_AFTER_BOOT, lambda s: until_faded(s, repeat((1, 46)))),
    ("two ticks in one millisecond, then a stall of 700 ms", LONG_AFTER_BOOT,
     lambda s: until_faded(s, repeat((1, 0), (40, 3), (1, 700), (1, 0), (1, 1)))),
    ("a stall that outlasts the fade", LONG_AFTER_BOOT, lambda s: until_faded(s, repeat((20, 5), (1, 5000)))),
    ("the clock wraps during the fade", 2**32 - 700, lambda s: until_faded(s, slips(13, 2, 17, 5))),
    # Two timers found by a search over ticks of 1 to 3 ms: each reaches a weight
    # (after 1400 and 1425 ms) at which quad arithmetic blends 115 and 20 pairs otherwise.
    ("2 ms ticks, then 1 ms ticks slipping by 2 or 3 ms", LONG_AFTER_BOOT,
     lambda s: until_faded(s, repeat((158, 2), (932, 1), (1, 2), (88, 1), (1, 2), (41, 1), (1, 3), (16, 1)))),
    ("2 ms ticks, then 1 ms ticks slipping by 3 ms now and then", LONG_AFTER_BOOT,
     lambda s: until_faded(s, repeat((162, 2), (388, 1), (1, 3), (623, 1), (1, 2), (41, 1), (1, 3), (32, 1),
                                     (1, 2), (2, 1), (1, 3), (2, 1)))),
]


def weights_of(start, ticks):
    weights, weight, previous = [], Fraction(1), start
    for now in ticks:
        weight = next_weight(weight, (now - previous) & 0xFFFFFFFF, EXTENDED)
        previous = now
        weights.append(weight)
    return weights


def other_format_weights(start, ticks, bits):
    weight, previous, out = Fraction(1), start, []
    for now in ticks:
        weight = next_weight(weight, (now - previous) & 0xFFFFFFFF, bits)
        previous = now
        out.append(weight)
    return out


def double_bits(x: Fraction) -> int:
    import struct
    value = float(x)
    assert Fraction(value) == x
    return struct.unpack("<Q", struct.pack("<d", value))[0]


def main():
    output = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "golden_frames.h")
    check_integer_rounding()
    schedules = []
    all_weights = set()
    for name, start, make in SCHEDULES:
        ticks = make(start)
        weights = weights_of(start, ticks)
        quad = other_format_weights(start, ticks, QUAD)
        double = other_format_weights(start, ticks, DOUBLE)
        chosen = digested(weights)
        schedules.append((name, start, ticks, weights, quad, double, chosen))
        all_weights.update(w for w, c in zip(weights, chosen) if c)
    ordered = sorted(all_weights)
    print("%d frames to digest" % len(ordered), file=sys.stderr)
    with Pool(min(6, os.cpu_count() or 1)) as pool:
        frames = dict(zip(ordered, pool.map(frame, ordered, chunksize=4)))

    lines = [
        "// Generated by make_frames.py from exact rationals; do not edit.",
        "// Per tick: the clock, the weight's bits, the first 8 bytes of the SHA-256 of",
        "// the shown frame (hex; null where the frame is not digested), and a few",
        "// pairs where quad or double arithmetic would show another byte.",
        "#pragma once",
        "",
        "#include <cstdint>",
        "",
        "namespace Golden {",
        "",
        "struct ClearByte",
        "{",
        "    std::uint8_t source, previous, shown;",
        "};",
        "",
        "struct Tick",
        "{",
        "    std::uint32_t clock;",
        "    std::uint64_t weightBits;",
        "    const char *digest;",
        "    int clearCount;",
        "    ClearByte clear[%d];" % CLEAR_BYTES_PER_FRAME,
        "};",
        "",
        "struct Schedule",
        "{",
        "    const char *name;",
        "    std::uint32_t start;",
        "    int tickCount;",
        "    const Tick *ticks;",
        "    /* Ticks whose weight quad or double arithmetic would store otherwise. */",
        "    int quadWeightsDiffering, doubleWeightsDiffering;",
        "};",
        "",
        "/* The frames are width x height RGB; source and previous as make_frames.py makes them. */",
        "constexpr int Width = %d, Height = %d;" % (WIDTH, HEIGHT),
        "constexpr std::uint32_t InputSeed = 2463534242u;",
        "",
    ]
    summary = []
    for index, (name, start, ticks, weights, quad, double, chosen) in enumerate(schedules):
        lines.append("inline constexpr Tick Schedule%dTicks[] = {" % index)
        for now, weight, digest_it in zip(ticks, weights, chosen):
            if not digest_it:
                lines.append('    {%du, 0x%016xu, nullptr, 0, {}},' % (now, double_bits(weight)))
                continue
            digest, clear = frames[weight][0], frames[weight][1]
            clear_text = ", ".join("{%d, %d, %d}" % c for c in clear)
            lines.append('    {%du, 0x%016xu, "%s", %d, {%s}},' % (now, double_bits(weight), digest, len(clear), clear_text))
        lines.append("};")
        quad_differ = sum(1 for a, b in zip(weights, quad) if a != b)
        double_differ = sum(1 for a, b in zip(weights, double) if a != b)
        summary.append('    {"%s", %du, %d, Schedule%dTicks, %d, %d},' % (name, start, len(ticks), index, quad_differ, double_differ))
        digests = [w for w, c in zip(weights, chosen) if c]
        differing_frames = sum(1 for w in digests if frames[w][2] > 0)
        print("%-55s %5d ticks, %4d weights differ in quad, %4d in double; %4d frames digested, %4d with bytes quad or double change"
              % (name, len(ticks), quad_differ, double_differ, len(digests), differing_frames), file=sys.stderr)
    lines.append("")
    lines.append("inline constexpr Schedule Schedules[] = {")
    lines.extend(summary)
    lines.append("};")
    lines.append("")
    lines.append("} // namespace Golden")
    with open(output, "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
