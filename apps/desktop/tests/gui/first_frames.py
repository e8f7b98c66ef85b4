#!/usr/bin/env python3
"""The first frames of a window, as often as the X server gives them: waits for a top-level
window titled TITLE to be mapped, then reads five rows of it again and again (each row one
request, so a grab takes a few milliseconds and no frame of the page is missed) until the
colour DONE shows at the point DONE_X, DONE_Y (the page drawn), and a second after that.
Prints "ready" once it listens, then one JSON summary: how many grabs, and for each the share
of sampled points in the WRONG shade ("light": every channel over 200; "dark": every channel
under 60), with the point colours of the worst grab.

  first_frames.py TITLE DONE_X DONE_Y R,G,B light|dark [TIMEOUT_S]
"""
import json
import sys
import time

from Xlib import X, Xatom, display

title = sys.argv[1]
done_x, done_y = int(sys.argv[2]), int(sys.argv[3])
done = tuple(int(c) for c in sys.argv[4].split(','))
wrong = sys.argv[5]
timeout = float(sys.argv[6]) if len(sys.argv) > 6 else 120.0
in_wrong = (lambda p: min(p) > 200) if wrong == 'light' else (lambda p: max(p) < 60)

d = display.Display()
root = d.screen().root
root.change_attributes(event_mask=X.SubstructureNotifyMask)
d.sync()
print('ready', flush=True)


def name_of(w):
    try:
        p = w.get_full_property(d.intern_atom('_NET_WM_NAME'), 0) or w.get_full_property(Xatom.WM_NAME, 0)
    except Exception:
        return None
    if not p:
        return None
    v = p.value
    return v.decode('utf-8', 'replace') if isinstance(v, bytes) else str(v)


deadline = time.monotonic() + timeout
window = None
while window is None and time.monotonic() < deadline:
    if d.pending_events() == 0:
        time.sleep(0.001)
        continue
    e = d.next_event()
    if e.type == X.MapNotify and not e.override and name_of(e.window) == title:
        window = e.window
if window is None:
    print(json.dumps({'error': f'no window titled {title} was mapped'}), flush=True)
    sys.exit(1)

geo = window.get_geometry()
width, height = geo.width, geo.height
rows = sorted({10, height // 4, height // 2, (3 * height) // 4, min(height - 1, done_y)})
STEP = 16


def rgb(data, x):
    # ZPixmap, 24 bits in 32: blue, green, red, pad.
    b, g, r = data[4 * x], data[4 * x + 1], data[4 * x + 2]
    return (r, g, b)


grabs = 0
worst = (-1.0, None)
shares = []
seen_done = None
while time.monotonic() < deadline:
    points = []
    try:
        for y in rows:
            img = window.get_image(0, y, width, 1, X.ZPixmap, 0xFFFFFFFF)
            row = [rgb(img.data, x) for x in range(0, width, STEP)]
            points.extend(row)
            if y == min(height - 1, done_y) and seen_done is None and rgb(img.data, done_x) == done:
                seen_done = time.monotonic()
    except Exception:
        break  # the window went
    grabs += 1
    share = sum(1 for p in points if in_wrong(p)) / len(points)
    shares.append(round(share, 3))
    if share > worst[0]:
        worst = (share, points)
    if seen_done is not None and time.monotonic() > seen_done + 1.0:
        break

print(json.dumps({'grabs': grabs, 'drawn': seen_done is not None, 'shares': shares, 'worst': worst[0],
                  'worstPoints': worst[1]}), flush=True)
