// Frames of a scrolled list in the real web view, the same way for every list and for the
// floor page it is measured against: wheel-like steps of 40 px, far jumps (each with the 10
// steps after it) and scrubbing (the scroll bar dragged end to end in 200 frames), each frame
// timed by the page's own animation frames. The floor: a plain page of 3,000 static lines
// scrolled the same way in the same run. Goal: for each way, the median frame and the count
// of frames over 50 ms within 1.2 times the floor's.

// Runs in the page (sent as its source): `selector` names the scrolled element, `rows` what
// counts as a row in the page.
export async function scrollFrames(_h, selector, rows) {
  const s = document.querySelector(selector);
  const frames = { wheel: [], jumps: [], scrub: [] };
  let most = 0;
  const frame = () => new Promise((r) => requestAnimationFrame(r));
  let last = await frame();
  const step = async (kind, move) => {
    move();
    const now = await frame();
    frames[kind].push(now - last);
    last = now;
    most = Math.max(most, document.querySelectorAll(rows).length);
  };
  for (let i = 0; i < 200; i++) await step('wheel', () => (s.scrollTop += 40));
  const span = s.scrollHeight - s.clientHeight;
  for (let j = 1; j <= 20; j++) {
    await step('jumps', () => (s.scrollTop = (((j * 7919) % 97) / 97) * span));
    for (let k = 0; k < 10; k++) await step('jumps', () => (s.scrollTop += 40));
  }
  for (let i = 0; i <= 200; i++) await step('scrub', () => (s.scrollTop = (i / 200) * span));
  const sum = (list) => {
    const f = [...list].sort((a, b) => a - b);
    const at = (q) => f[Math.min(f.length - 1, Math.floor(q * f.length))];
    return { frames: f.length, median: at(0.5), p95: at(0.95), max: f.at(-1), over50: f.filter((x) => x > 50).length };
  };
  return { wheel: sum(frames.wheel), jumps: sum(frames.jumps), scrub: sum(frames.scrub), rows: most };
}

// The floor page in the window, scrolled; the page is loaded again afterwards.
export async function floorFrames(p, waitFor) {
  await p.page(() => {
    const rows = Array.from({ length: 3000 }, (_, i) => `<div style="padding:5px 12px">Line ${i} of a plain page</div>`);
    document.body.innerHTML = `<div class="floor" style="height:100vh;overflow-y:auto">${rows.join('')}</div>`;
  });
  const r = await p.page(scrollFrames, '.floor', '.floor > div');
  await p.driver.navigate().refresh();
  await waitFor(() => p.page((h) => !!h), 'the harness again');
  return r;
}

const WAYS = [
  ['wheel', 'wheel steps of 40 px'],
  ['jumps', 'far jumps, each with the 10 steps after it'],
  ['scrub', 'scrubbing the scroll bar end to end'],
];

// Prints a run beside the floor, way by way; true when every way meets the goal.
export function report(name, r, floor) {
  const ms = (x) => `${x.toFixed(1)} ms`;
  console.log(`${name}: at most ${r.rows} rows in the page`);
  let met = true;
  for (const [way, label] of WAYS) {
    const f = r[way];
    const base = floor[way];
    const ok = f.median <= 1.2 * base.median && f.over50 <= 1.2 * base.over50;
    met &&= ok;
    console.log(
      `  ${label}: ${f.frames} frames, median ${ms(f.median)} (${(f.median / base.median).toFixed(2)}× the floor), ` +
        `95th ${ms(f.p95)}, slowest ${ms(f.max)}, ${f.over50} over 50 ms (the floor ${base.over50})` +
        (floor === r ? '' : ` — goal ${ok ? 'met' : 'NOT met'}`),
    );
  }
  return met;
}
