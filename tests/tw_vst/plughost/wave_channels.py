"""The channels of a float WAVE file that plughost render writes."""
import struct
import sys


def channels(path, count=2):
    """The samples of each of `count` interleaved 32-bit float channels."""
    d = open(path, 'rb').read()
    i = 12
    while i + 8 <= len(d):
        cid, size = d[i:i + 4], struct.unpack('<I', d[i + 4:i + 8])[0]
        if cid == b'data':
            data = d[i + 8:i + 8 + size]
            values = struct.unpack(f'<{len(data) // 4}f', data[:len(data) // 4 * 4])
            return [list(values[c::count]) for c in range(count)]
        i += 8 + size + (size & 1)
    sys.exit(f'{path}: no data chunk')


def left(path):
    return channels(path)[0]
