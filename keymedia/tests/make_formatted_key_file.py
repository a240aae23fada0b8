#!/usr/bin/env python3
"""Writes the key file that formatting must produce, from the published
layout alone: python3 make_formatted_key_file.py OUT CREATION_SECONDS [ACCESS_CODE]
or, with --slot, puts 240 data bytes (hex) with their check value into the
256-byte slot at OFFSET of an existing file:
python3 make_formatted_key_file.py --slot FILE OFFSET HEX

DES (FIPS 46), MDC-2 and the feedback stream mode are written out here so the
file does not depend on the kit's own code; MD5 comes from hashlib."""
import hashlib
import struct
import sys

IP = [58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4, 62, 54, 46, 38, 30, 22, 14, 6,
      64, 56, 48, 40, 32, 24, 16, 8, 57, 49, 41, 33, 25, 17, 9, 1, 59, 51, 43, 35, 27, 19, 11, 3,
      61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7]
FP = [IP.index(i) + 1 for i in range(1, 65)]
E = [32, 1, 2, 3, 4, 5, 4, 5, 6, 7, 8, 9, 8, 9, 10, 11, 12, 13, 12, 13, 14, 15, 16, 17,
     16, 17, 18, 19, 20, 21, 20, 21, 22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1]
P = [16, 7, 20, 21, 29, 12, 28, 17, 1, 15, 23, 26, 5, 18, 31, 10,
     2, 8, 24, 14, 32, 27, 3, 9, 19, 13, 30, 6, 22, 11, 4, 25]
PC1 = [57, 49, 41, 33, 25, 17, 9, 1, 58, 50, 42, 34, 26, 18, 10, 2, 59, 51, 43, 35, 27, 19, 11, 3,
       60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7, 62, 54, 46, 38, 30, 22, 14, 6, 61, 53, 45, 37,
       29, 21, 13, 5, 28, 20, 12, 4]
PC2 = [14, 17, 11, 24, 1, 5, 3, 28, 15, 6, 21, 10, 23, 19, 12, 4, 26, 8, 16, 7, 27, 20, 13, 2,
       41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32]
SHIFTS = [1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1]
S = [
    [14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7, 0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8,
     4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0, 15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13],
    [15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10, 3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5,
     0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15, 13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9],
    [10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8, 13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1,
     13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7, 1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12],
    [7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15, 13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9,
     10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4, 3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14],
    [2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9, 14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6,
     4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14, 11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3],
    [12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11, 10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8,
     9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6, 4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13],
    [4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1, 13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6,
     1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2, 6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12],
    [13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7, 1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2,
     7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8, 2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11],
]


def permute(value, table, width):
    out = 0
    for pos in table:
        out = (out << 1) | ((value >> (width - pos)) & 1)
    return out


def subkeys(key):
    k = permute(int.from_bytes(key, "big"), PC1, 64)
    c, d = k >> 28, k & 0xFFFFFFF
    keys = []
    for s in SHIFTS:
        c = ((c << s) | (c >> (28 - s))) & 0xFFFFFFF
        d = ((d << s) | (d >> (28 - s))) & 0xFFFFFFF
        keys.append(permute((c << 28) | d, PC2, 56))
    return keys


def des_encrypt(key, block):
    v = permute(int.from_bytes(block, "big"), IP, 64)
    left, right = v >> 32, v & 0xFFFFFFFF
    for k in subkeys(key):
        x = permute(right, E, 32) ^ k
        out = 0
        for i in range(8):
            six = (x >> (42 - 6 * i)) & 0x3F
            row = ((six >> 4) & 2) | (six & 1)
            out = (out << 4) | S[i][row * 16 + ((six >> 1) & 0xF)]
        left, right = right, left ^ permute(out, P, 32)
    return permute((right << 32) | left, FP, 64).to_bytes(8, "big")


def stream_encipher(key, data):
    """The kit's feedback stream mode: C_i = M_i ^ DES(C_(i-1)) ^ M_(i-1)."""
    out = bytearray()
    prev_c = bytes(8)
    prev_m = bytes(8)
    for i in range(0, len(data), 8):
        m = data[i:i + 8]
        ks = bytes(a ^ b for a, b in zip(des_encrypt(key, prev_c), prev_m))
        c = bytes(a ^ b for a, b in zip(m, ks))
        out += c
        prev_c = c + ks[len(c):]
        prev_m = m + prev_m[len(m):]
    return bytes(out)


def mdc2(data):
    a = bytes([0x52] * 8)
    b = bytes([0x25] * 8)
    for i in range(0, len(data), 8):
        x = data[i:i + 8]
        ka = bytes([(a[0] & 0x9F) | 0x40]) + a[1:]
        kb = bytes([(b[0] & 0x9F) | 0x20]) + b[1:]
        ea = bytes(p ^ q for p, q in zip(des_encrypt(ka, x), x))
        eb = bytes(p ^ q for p, q in zip(des_encrypt(kb, x), x))
        a = ea[:4] + eb[4:]
        b = eb[:4] + ea[4:]
    return a + b


def password_key(text):
    return mdc2(text.upper().encode("latin-1")[:16].ljust(16, b"\0"))


def base7(v):
    digits = ""
    while v:
        digits = str(v % 7) + digits
        v //= 7
    return digits or "0"


def checked_slot(offset, data240):
    key = hashlib.md5(base7(offset).encode()).digest()[:8]
    return data240 + stream_encipher(key, hashlib.md5(data240).digest())


def formatted(created, access_code):
    f = bytearray(3232)
    f[0:8] = b"VNL." + bytes([0xB3, 0x9E, 0xF4, 0xA7])
    f[8] = 1
    f[9] = 1
    f[10:18] = struct.pack(">II", 256, 0)
    f[256:268] = b"VN" + bytes([1]) + struct.pack(">II", created, created) + bytes([10])
    f[268:276] = stream_encipher(password_key(access_code)[:8], b"VNDIRCOD")
    f[276:278] = struct.pack(">H", 14)
    descriptors = [(129, 2, 100, 512), (130, 1, 140, 768), (131, 2, 136, 1024), (132, 0, 172, 1280),
                   (133, 1, 24, 1536), (134, 2, 128, 1792), (135, 1, 56, 2048), (136, 2, 14, 2304),
                   (137, 2, 100, 2560), (138, 2, 70, 2816)]
    for i, d in enumerate(descriptors):
        f[278 + 8 * i:286 + 8 * i] = struct.pack(">BBHI", *d)
    slot = bytearray(240)
    slot[8:14] = struct.pack(">HHH", 7, 5, 7)
    f[2304:2560] = checked_slot(2304, bytes(slot))
    f[2816:2836] = struct.pack(">HHIIII", 0, 0, 11424, 2912, 3232, 11424)
    return bytes(f)


if __name__ == "__main__" and sys.argv[1:] == ["--help"]:
    print(__doc__)
elif __name__ == "__main__" and len(sys.argv) not in (3, 4, 5):
    sys.exit("usage: make_formatted_key_file.py OUT CREATION_SECONDS [ACCESS_CODE]\n"
             "       make_formatted_key_file.py --slot FILE OFFSET HEX")
elif __name__ == "__main__" and sys.argv[1] == "--slot":
    path, offset = sys.argv[2], int(sys.argv[3])
    data = bytes.fromhex(sys.argv[4]).ljust(240, b"\0")
    with open(path, "r+b") as fh:
        fh.seek(offset)
        fh.write(checked_slot(offset, data))
elif __name__ == "__main__":
    out, created = sys.argv[1], int(sys.argv[2])
    code = sys.argv[3] if len(sys.argv) > 3 else "40718263"
    with open(out, "wb") as fh:
        fh.write(formatted(created, code))
