#!/usr/bin/env python3
"""Reference values for the seeded ChaCha generator of platform/random.

Written independently of the C++ code, straight from the generator's rules, so
the known-answer tests in platform/tests compare two separate implementations:

  * seed expansion: PCG32 (XSH-RR output, state advanced before each output)
    turns a 64-bit seed into eight 32-bit key words;
  * block function: ChaCha with a round count (a double round is a column
    round and then a diagonal round); input words 0-3 "expand 32-byte k",
    4-11 the key, 12-13 the 64-bit block counter (low half first), 14-15 zero;
  * buffer: four consecutive blocks (64 words) at a time, refilled when used up;
  * 64-bit draw: two consecutive words, the first as the low half;
  * uniform index in [0, n): one widening multiply, a second word only when
    the low half of the product lies above 2^w - n.

Run:  python3 tools/chacha-reference/chacha_reference.py
      python3 tools/chacha-reference/chacha_reference.py --bootstrap
      python3 tools/chacha-reference/chacha_reference.py indices SEED N COUNT [OFFSET ...]
The second form prints the bootstrap resampling streams (n indices per draw,
draw after draw from one generator) that the modeling tests check. The third
prints COUNT uniform indices in [0, N), one per line, from the generator seeded
with SEED plus the OFFSETs modulo 2^64, in draw order.
"""

import sys

MASK32 = (1 << 32) - 1
MASK64 = (1 << 64) - 1


def rotl32(x, n):
    return ((x << n) | (x >> (32 - n))) & MASK32


def rotr32(x, n):
    n &= 31
    return ((x >> n) | (x << (32 - n))) & MASK32


def quarter_round(s, a, b, c, d):
    s[a] = (s[a] + s[b]) & MASK32; s[d] = rotl32(s[d] ^ s[a], 16)
    s[c] = (s[c] + s[d]) & MASK32; s[b] = rotl32(s[b] ^ s[c], 12)
    s[a] = (s[a] + s[b]) & MASK32; s[d] = rotl32(s[d] ^ s[a], 8)
    s[c] = (s[c] + s[d]) & MASK32; s[b] = rotl32(s[b] ^ s[c], 7)


def chacha_block(state, rounds):
    work = list(state)
    for _ in range(rounds // 2):
        quarter_round(work, 0, 4, 8, 12)
        quarter_round(work, 1, 5, 9, 13)
        quarter_round(work, 2, 6, 10, 14)
        quarter_round(work, 3, 7, 11, 15)
        quarter_round(work, 0, 5, 10, 15)
        quarter_round(work, 1, 6, 11, 12)
        quarter_round(work, 2, 7, 8, 13)
        quarter_round(work, 3, 4, 9, 14)
    return [(w + s) & MASK32 for w, s in zip(work, state)]


CONSTANTS = [int.from_bytes(b"expand 32-byte k"[i:i + 4], "little") for i in range(0, 16, 4)]


def generator_state(key, counter):
    return CONSTANTS + list(key) + [counter & MASK32, counter >> 32, 0, 0]


def expand_seed(seed):
    s = seed & MASK64
    words = []
    for _ in range(8):
        s = (s * 6364136223846793005 + 11634580027462260723) & MASK64
        xorshifted = (((s >> 18) ^ s) >> 27) & MASK32
        words.append(rotr32(xorshifted, s >> 59))
    return words


class Generator:
    def __init__(self, seed, rounds=12):
        self.key = expand_seed(seed)
        self.rounds = rounds
        self.counter = 0
        self.buffer = []
        self.pos = 0

    def next_u32(self):
        if self.pos == len(self.buffer):
            self.buffer = []
            for i in range(4):
                self.buffer += chacha_block(generator_state(self.key, self.counter + i), self.rounds)
            self.counter += 4
            self.pos = 0
        word = self.buffer[self.pos]
        self.pos += 1
        return word

    def next_u64(self):
        low = self.next_u32()
        return low | (self.next_u32() << 32)

    def uniform_index(self, n):
        if n < (1 << 32):
            bits, draw = 32, self.next_u32
        else:
            bits, draw = 64, self.next_u64
        m = draw() * n
        index, low = m >> bits, m & ((1 << bits) - 1)
        if low > (1 << bits) - n:
            if low + ((draw() * n) >> bits) >= (1 << bits):
                index += 1
        return index


def hex_words(words):
    return ", ".join(f"0x{w:08x}" for w in words)


def main():
    print("# seed 42 expanded key words")
    print(hex_words(expand_seed(42)))

    print("# 12-round block, key of seed 42, counter 0")
    print(hex_words(chacha_block(generator_state(expand_seed(42), 0), 12)))

    # The input state of RFC 8439 section 2.3.2 (key 00..1f, counter 1, its nonce).
    rfc_key = [int.from_bytes(bytes(range(i, i + 4)), "little") for i in range(0, 32, 4)]
    rfc_state = CONSTANTS + rfc_key + [1, 0x09000000, 0x4a000000, 0]
    print("# RFC 8439 2.3.2 input state, 20 rounds (must equal the RFC's output)")
    print(hex_words(chacha_block(rfc_state, 20)))
    print("# RFC 8439 2.3.2 input state, 12 rounds")
    print(hex_words(chacha_block(rfc_state, 12)))

    gen = Generator(42)
    print("# seed 42: words 0-3, 62-65 (across the first refill)")
    words = [gen.next_u32() for _ in range(70)]
    print(hex_words(words[0:4]), "|", hex_words(words[62:66]))

    gen = Generator(7)
    for _ in range(63):
        gen.next_u32()
    print("# seed 7: after 63 words, three 64-bit draws (the first spans the refill)")
    print(", ".join(f"0x{gen.next_u64():016x}" for _ in range(3)))

    gen = Generator(42)
    bounds = [1, 2, 3, 10, 1000, 2**31 + 1, 2**32 - 1, 2**32, 2**32 + 1, 2**63 + 5, 2**64 - 1]
    print("# seed 42: uniform indices for n in", bounds, "(one draw each, in order)")
    print(", ".join(str(gen.uniform_index(n)) for n in bounds))
    print("# seed 42: words used by those draws")
    print(gen.pos)

    gen = Generator(2024)
    print("# seed 2024: twenty indices below 6")
    print(", ".join(str(gen.uniform_index(6)) for _ in range(20)))

    # A draw needs a second word only when the low half lies above 2^32 - n;
    # with n = 2^32 - 1 that happens for most words, so count the words used.
    gen = Generator(99)
    values = [gen.uniform_index(2**32 - 1) for _ in range(8)]
    print("# seed 99: eight indices below 2^32 - 1, then words used")
    print(", ".join(str(v) for v in values), "|", gen.pos)


def print_indices(args):
    if len(args) < 3:
        sys.exit("usage: chacha_reference.py indices SEED N COUNT [OFFSET ...]")
    seed, n, count = int(args[0]), int(args[1]), int(args[2])
    offsets = [int(a) for a in args[3:]]
    if n < 1 or count < 0 or seed < 0 or any(o < 0 for o in offsets):
        sys.exit("indices: SEED and OFFSETs must be >= 0, N >= 1, COUNT >= 0")
    gen = Generator((seed + sum(offsets)) & MASK64)
    out = sys.stdout
    chunk = []
    for _ in range(count):
        chunk.append(str(gen.uniform_index(n)))
        if len(chunk) == 65536:
            out.write("\n".join(chunk) + "\n")
            chunk = []
    if chunk:
        out.write("\n".join(chunk) + "\n")


def bootstrap_streams():
    # Two whole draws of 20 rows; for 1,000,003 rows the first draw summarised
    # (its first and last indices, their sum and the words used) and the start
    # of the second, which continues the same stream.
    for seed in (42, 53):
        gen = Generator(seed)
        print(f"# seed {seed}, n 20: draws 1 and 2, then words used")
        print(", ".join(str(gen.uniform_index(20)) for _ in range(40)), "|", 64 * (gen.counter // 4 - 1) + gen.pos)
    for seed in (42, 53):
        gen = Generator(seed)
        n = 1_000_003
        draw = [gen.uniform_index(n) for _ in range(n)]
        words = 64 * (gen.counter // 4 - 1) + gen.pos
        print(f"# seed {seed}, n {n}: first five, last five, sum, words used; second draw's first five")
        print(", ".join(map(str, draw[:5])), "|", ", ".join(map(str, draw[-5:])), "|", sum(draw), "|", words,
              "|", ", ".join(str(gen.uniform_index(n)) for _ in range(5)))


if __name__ == "__main__":
    if sys.argv[1:] == ["--bootstrap"]:
        bootstrap_streams()
    elif len(sys.argv) > 1 and sys.argv[1] == "indices":
        print_indices(sys.argv[2:])
    else:
        main()
