"""Packs 48, 32 and 16 pixel RGBA images into one .ico of nine images:
each size in 16 colours, 256 colours and 32-bit colour with alpha."""
import struct
import sys

VGA16 = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
         (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
         (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
# 6x6x6 colour cube plus a ramp of greys: the classic 256-colour icon palette.
CUBE = [(r * 51, g * 51, b * 51) for r in range(6) for g in range(6) for b in range(6)]
PALETTE256 = CUBE + [(v, v, v) for v in range(8, 248, 6)][: 256 - len(CUBE)]
PALETTE256 += [(0, 0, 0)] * (256 - len(PALETTE256))


def nearest(palette, colour, cache):
    if colour not in cache:
        cache[colour] = min(range(len(palette)), key=lambda i: sum(
            (a - b) ** 2 for a, b in zip(palette[i], colour)))
    return cache[colour]


def and_mask(pixels, size):
    stride = ((size + 31) // 32) * 4
    rows = []
    for y in reversed(range(size)):
        bits = bytearray(stride)
        for x in range(size):
            if pixels[y * size + x][3] < 128:
                bits[x // 8] |= 0x80 >> (x % 8)
        rows.append(bytes(bits))
    return b"".join(rows)


def header(size, bits, colours):
    return struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0, 0, 0, 0, colours, 0)


def dithered(pixels, size, palette):
    """Floyd-Steinberg error diffusion, so few colours still read as shades."""
    work = [list(map(float, p[:3])) for p in pixels]
    out = list(pixels)
    cache = {}
    for y in range(size):
        for x in range(size):
            i = y * size + x
            if pixels[i][3] < 128:
                continue
            colour = tuple(min(255, max(0, round(v))) for v in work[i])
            chosen = palette[nearest(palette, colour, cache)]
            out[i] = chosen + (255,)
            error = [c - q for c, q in zip(colour, chosen)]
            for dx, dy, weight in ((1, 0, 7), (-1, 1, 3), (0, 1, 5), (1, 1, 1)):
                nx, ny = x + dx, y + dy
                if 0 <= nx < size and ny < size and pixels[ny * size + nx][3] >= 128:
                    target = work[ny * size + nx]
                    for k in range(3):
                        target[k] += error[k] * weight / 16
    return out


def paletted(pixels, size, palette, bits):
    if bits == 4:
        pixels = dithered(pixels, size, palette)
    cache = {}
    per_byte = 8 // bits
    stride = (((size * bits) + 31) // 32) * 4
    rows = []
    for y in reversed(range(size)):
        row = bytearray(stride)
        for x in range(size):
            r, g, b, a = pixels[y * size + x]
            index = nearest(palette, (r, g, b), cache) if a >= 128 else 0
            shift = (per_byte - 1 - x % per_byte) * bits
            row[x // per_byte] |= index << shift
        rows.append(bytes(row))
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    return header(size, bits, len(palette)) + table + b"".join(rows) + and_mask(pixels, size)


def truecolour(pixels, size):
    rows = []
    for y in reversed(range(size)):
        rows.append(b"".join(struct.pack("<BBBB", b, g, r, a)
                             for r, g, b, a in pixels[y * size:(y + 1) * size]))
    return header(size, 32, 0) + b"".join(rows) + and_mask(pixels, size)


def main(folder, output):
    images = []
    for size in (48, 32, 16):
        raw = open(f"{folder}/icon-{size}.rgba", "rb").read()
        pixels = [tuple(raw[i:i + 4]) for i in range(0, len(raw), 4)]
        images.append((size, 16, 4, paletted(pixels, size, VGA16, 4)))
        images.append((size, 0, 8, paletted(pixels, size, PALETTE256, 8)))
        images.append((size, 0, 32, truecolour(pixels, size)))
    offset = 6 + 16 * len(images)
    directory = struct.pack("<HHH", 0, 1, len(images))
    data = b""
    for size, colours, bits, image in images:
        directory += struct.pack("<BBBBHHII", size, size, colours, 0, 1, bits, len(image),
                                 offset + len(data))
        data += image
    open(output, "wb").write(directory + data)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
