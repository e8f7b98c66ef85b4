// Each screen in both themes, narrow and wide: the display's background at two empty points
// and the heading's text colour, and a screenshot of each. The programs run side by side.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, test } from 'node:test';
import { Program, needDisplay, settles } from './program.mjs';
import { readyData, shot, style } from './screens.mjs';

needDisplay();

const OPTIONS = { timeout: 240_000 };

const THEMES = {
  light: { bg: [244, 244, 242], text: 'rgb(27, 27, 25)' },
  dark: { bg: [20, 20, 19], text: 'rgb(236, 236, 233)' },
};
const SCREENS = [
  ['home', 1440, (p) => readyData(p, {}), '.home h2'],
  ['setup', 520, () => {}, '.setup-screen h1'],
  ['problem', 520, (p) => writeFileSync(join(p.data, 'library.sqlite'), 'not a database\n'.repeat(40)), '.problem-screen h1'],
];
describe('screens', { concurrency: 3 }, () => {
  for (const [screen, width, lay, heading] of SCREENS) {
    for (const [name, colours] of Object.entries(THEMES)) {
      test(`the ${screen} screen in ${name}, ${width} px wide`, OPTIONS, async () => {
        const size = { width, height: 800 };
        const p = await Program.start({
          screen: size,
          window: size,
          prepare: (p) => {
            lay(p);
            // The library-problem screen reads no settings: the system's theme decides there.
            if (screen === 'problem') p.seedData({});
            else p.seedData({ settings: { theme: name } });
          },
          env: screen === 'problem' ? { GTK_THEME: name === 'dark' ? 'Adwaita:dark' : 'Adwaita' } : {},
        });
        try {
          await p.waitFor(heading);
          assert.equal(await p.page(() => window.innerWidth), width);
          await settles(async () => {
            const g = await p.grab();
            return [g.rgb(width - 200, 790), g.rgb(width - 4, 790)];
          }, [colours.bg, colours.bg]);
          assert.equal(await style(p, heading, 'color'), colours.text);
          await shot(p, `frame-${screen}-${name}-${width}`);
        } finally {
          await p.close();
        }
      });
    }
  }
});
