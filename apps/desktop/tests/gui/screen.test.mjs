// The player's screen in the real program: the page's overlay drawn at the set_screen
// rectangle as x11grab sees the display, the overlay's refusals through the bridge (a long
// body is read no further than its header allows), and the screen closed before the window
// goes.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { Program, needDisplay, settles } from './program.mjs';
import { readyData } from './screens.mjs';

needDisplay();

const OPTIONS = { timeout: 240_000 };

// POSTs raw pixels to set_screen_overlay from the page: [status, text]. `pixels` is a list of
// [r, g, b, a] repeated `times`, or a byte count of zeros; `header` the "overlay" header.
function sendOverlay(p, { pixels = [], times = 1, bytes, header, json = false }) {
  return p.page(
    (_h, pixels, times, bytes, header, json) => {
      let body;
      if (json) {
        body = '{}';
      } else if (bytes !== null) {
        body = new Uint8Array(bytes);
      } else {
        body = new Uint8Array(pixels.length * 4 * times);
        for (let t = 0; t < times; t++) pixels.forEach((px, i) => body.set(px, (t * pixels.length + i) * 4));
      }
      const headers = { 'Content-Type': json ? 'application/json' : 'application/octet-stream' };
      if (header !== null) headers.overlay = header;
      return fetch('ipc://localhost/set_screen_overlay', { method: 'POST', headers, body }).then(async (r) => [r.status, await r.text()]);
    },
    pixels,
    times,
    bytes ?? null,
    header === undefined ? null : header,
    json,
  );
}

const placed = (width, height, size) => JSON.stringify({ rect: { x: 0, y: 0, width, height }, size });

// The box of the display's pixels of one colour: [left, top, width, height], or null.
function boxOf(g, rgb) {
  let left = Infinity, top = Infinity, right = -1, bottom = -1;
  for (let y = 0; y < g.height; y += 1)
    for (let x = 0; x < g.width; x += 1) {
      const c = g.rgb(x, y);
      if (Math.abs(c[0] - rgb[0]) <= 2 && Math.abs(c[1] - rgb[1]) <= 2 && Math.abs(c[2] - rgb[2]) <= 2) {
        left = Math.min(left, x), top = Math.min(top, y), right = Math.max(right, x), bottom = Math.max(bottom, y);
      }
    }
  return right < 0 ? null : [left, top, right - left + 1, bottom - top + 1];
}

test('the overlay shows at the set_screen rectangle, refusals keep it, and the screen closes before the window', OPTIONS, async () => {
  const p = await Program.start({ env: { LARKSPOOL_TRACE_EXIT: '1' }, prepare: (p) => readyData(p) });
  try {
    assert.equal(await p.call('player_available'), true);
    assert.equal(await p.call('screen_under'), false); // X11
    const [view, origin] = await p.page(() => [[innerWidth, innerHeight], [screenX, screenY]]);
    const show = (x, y) => p.call('set_screen', { rect: { x, y, width: 200, height: 100 }, under: false, view });
    await show(40, 60);
    // Opaque green on the left half, blue on the right, one overlay pixel a page pixel.
    const row = [...Array(100).fill([0, 200, 0, 255]), ...Array(100).fill([0, 0, 200, 255])];
    assert.deepEqual(await sendOverlay(p, { pixels: row, times: 100, header: placed(200, 100, [200, 100]) }), [200, 'null']);
    const green = [0, 200, 0];
    await settles(async () => boxOf(await p.grab(), green), [origin[0] + 40, origin[1] + 60, 100, 100]);
    await settles(async () => boxOf(await p.grab(), [0, 0, 200]), [origin[0] + 140, origin[1] + 60, 100, 100]);
    // Moved, the same picture follows the rectangle.
    await show(140, 90);
    await settles(async () => boxOf(await p.grab(), green), [origin[0] + 140, origin[1] + 90, 100, 100]);

    // Refusals leave the overlay as it was; a long body is read one byte past its size only.
    const refusals = [
      [{ bytes: 7, header: placed(200, 100, [2, 1]) }, "The overlay's pixels don't fill its size."],
      [{ bytes: 9, header: placed(200, 100, [2, 1]) }, "The overlay's pixels don't fill its size."],
      [{ bytes: 4 << 20, header: placed(200, 100, [2, 1]) }, "The overlay's pixels don't fill its size."],
      [{ bytes: 8, header: placed(200, 100, [8193, 1]) }, 'The overlay is larger than a screen.'],
      [{ bytes: 8 }, 'No overlay header.'],
      [{ json: true }, "Send the overlay's pixels as bytes."],
    ];
    p.clearSent();
    for (const [request, text] of refusals) assert.deepEqual(await sendOverlay(p, request), [400, text], text);
    assert.deepEqual(p.sent('set_screen_overlay').map((c) => c.args.bytes).slice(0, 3), [7, 9, 9]);
    await settles(async () => boxOf(await p.grab(), green), [origin[0] + 140, origin[1] + 90, 100, 100]);

    // Premultiplied: (200, 100, 50, 128) over the black picture area shows (100, 50, 25).
    assert.deepEqual(await sendOverlay(p, { pixels: [[200, 100, 50, 128]], header: placed(200, 100, [1, 1]) }), [200, 'null']);
    await settles(async () => boxOf(await p.grab(), [100, 50, 25]), [origin[0] + 140, origin[1] + 90, 200, 100]);
    // An empty body clears it: the picture area is black.
    assert.deepEqual(await sendOverlay(p, { bytes: 0 }), [200, 'null']);
    await settles(async () => boxOf(await p.grab(), [100, 50, 25]), null);

    // Closing the window closes the screen first, and the quit's step finds it closed.
    await p.driver.close().catch(() => {});
    const lines = await p.traceLines(12);
    const steps = lines.map((l) => l.split(' ms ')[1]);
    assert.equal(steps[0], 'screen closed, before the window goes');
    assert.ok(steps.indexOf('screen closed') > steps.indexOf('event loop ended'), steps.join(', '));
    assert.doesNotMatch(p.programLog(), /The player's screen/);
  } finally {
    await p.close();
  }
});
