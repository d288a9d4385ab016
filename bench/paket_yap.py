#!/usr/bin/env python3
"""A game-like pack and its next version, for ipucu_bench.sh.

  paket_yap.py ESKI YENI [MiB]

The pack is a table of members (name, offset, size) and their bytes: about
half of them compressible (text, meshes), the others not (encoded sound and
textures). The next version edits one member in place, grows another in the
middle (every later offset moves) and inserts a new member, as a content
patch of a game does.
"""
import random
import struct
import sys


def uye(r, n, tur):
    if tur == 0:
        return r.randbytes(n)
    kelimeler = [r.randbytes(r.randint(2, 12)) for _ in range(200)]
    b = bytearray()
    while len(b) < n:
        b += r.choice(kelimeler)
    return bytes(b[:n])


def paket(uyeler):
    tablo = bytearray(b"PAK1" + struct.pack("<I", len(uyeler)))
    bas = 8 + sum(8 + len(a) + 16 for a, _ in uyeler)
    govde = bytearray()
    for ad, veri in uyeler:
        tablo += struct.pack("<I", len(ad)) + ad + struct.pack("<QQ", bas + len(govde), len(veri))
        tablo += b"\0\0\0\0"
        govde += veri
    return bytes(tablo) + bytes(govde)


def main():
    eski_yol, yeni_yol = sys.argv[1], sys.argv[2]
    hedef = int(sys.argv[3]) if len(sys.argv) > 3 else 110
    r = random.Random(27)
    uyeler, toplam, i = [], 0, 0
    while toplam < hedef << 20:
        n = r.randint(16 << 10, 1 << 20)
        uyeler.append((b"varlik/%05d.bin" % i, uye(r, n, i % 2)))
        toplam += n
        i += 1
    with open(eski_yol, "wb") as f:
        f.write(paket(uyeler))
    yeni = list(uyeler)
    # Edited in place.
    ad, v = yeni[len(yeni) // 5]
    v = bytearray(v)
    v[len(v) // 2:len(v) // 2 + 4096] = r.randbytes(4096)
    yeni[len(yeni) // 5] = (ad, bytes(v))
    # Grown in the middle.
    ad, v = yeni[len(yeni) // 2]
    yeni[len(yeni) // 2] = (ad, v[: len(v) // 2] + uye(r, 64 << 10, 1) + v[len(v) // 2:])
    # A new member between two others.
    yeni.insert(len(yeni) * 4 // 5, (b"varlik/yeni.bin", uye(r, 300 << 10, 0)))
    with open(yeni_yol, "wb") as f:
        f.write(paket(yeni))


main()
