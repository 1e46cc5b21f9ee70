"""Loads a picture on a board through a TESK server and checks it with FDUMP.

usage: python3 example_fload_fdump.py ADDRESS
Start the server first, in the folder where the files are to go, e.g.
    VQCEMULATE=usb build/tesk /serve:$XDG_RUNTIME_DIR/tesk.sock
"""

import struct
import sys

from tesk import Tesk

WIDTH, HEIGHT = 32, 64  # RGB 5:6:5 pixels, two bytes each

# A gradient: red across, green down, blue along the diagonal.
pixels = [((x * 31 // (WIDTH - 1)) << 11) | ((y * 63 // (HEIGHT - 1)) << 5) | ((x + y) % 32)
          for y in range(HEIGHT) for x in range(WIDTH)]
picture = struct.pack(f"<{len(pixels)}H", *pixels)
with open("picture.raw", "wb") as f:
    f.write(picture)

with Tesk(sys.argv[1]) as tesk:
    # FLOAD streams a picture through the memory window: make it the picture's size.
    tesk.run(f"win mp sa=0 iw={WIDTH} ih={HEIGHT} so={WIDTH * 2}", check=True)
    tesk.run("fload picture.raw mem 0 .", check=True)
    tesk.run(f"fdump back.raw mem 0 L{len(picture):X}", check=True)
    first = tesk.run("r16 0").result

with open("back.raw", "rb") as f:
    back = f.read()
print(f"first pixel {first:04X}h; round trip", "matches" if back == picture else "DIFFERS")
sys.exit(0 if back == picture else 1)
