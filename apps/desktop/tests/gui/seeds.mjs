// Seeded data folders for GUI tests: the files a program finds at its start besides the
// library (program.mjs seeds that through the library tool). Everything is made at test time:
// JSON written as the program writes it, media by ffmpeg's lavfi sources and espeak-ng.
import { execFileSync } from 'node:child_process';
import { mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, extname, join } from 'node:path';

const FFMPEG = '/usr/bin/ffmpeg';

// The data folder of a program started with this home (XDG_DATA_HOME/app.larkspool); with no
// storage folder set in its settings, the storage folder is the same one.
export const dataFolderOf = (home) => join(home, 'data', 'app.larkspool');

const pretty = (value) => `${JSON.stringify(value, null, 2)}\n`;

// A short media file at `path`: a test picture with a tone (video kinds) or the tone alone
// (audio kinds); with `speech`, espeak-ng says it after `lead` seconds instead of the tone.
// `rate` is the picture's frames per second.
export function makeMedia(path, { seconds = 3, size = '160x90', speech, lead = 0.5, rate = 10 } = {}) {
  mkdirSync(dirname(path), { recursive: true });
  const video = ['.mp4', '.mkv', '.mov', '.webm'].includes(extname(path).toLowerCase());
  const args = ['-nostdin', '-loglevel', 'error', '-y'];
  if (video) args.push('-f', 'lavfi', '-i', `testsrc=size=${size}:rate=${rate}:duration=${seconds}`);
  if (speech) {
    const wav = `${path}.speech.wav`;
    execFileSync('/usr/bin/espeak-ng', ['-w', wav, speech]);
    args.push('-i', wav, '-af', `adelay=${Math.round(lead * 1000)}:all=1,apad`, '-t', String(seconds));
  } else {
    args.push('-f', 'lavfi', '-i', `sine=frequency=440:duration=${seconds}`);
  }
  if (video) args.push('-c:v', extname(path) === '.webm' ? 'libvpx' : 'libx264', '-pix_fmt', 'yuv420p');
  args.push('-shortest', path);
  execFileSync(FFMPEG, args);
  // The spoken words' own file goes: a folder of media holds only what was asked for.
  if (speech) rmSync(`${path}.speech.wav`);
  return path;
}

// One flat picture of `color` ("#rrggbb"), of the kind its name ends in (jpg, png, webp).
function makePicture(path, color, size = '160x90') {
  mkdirSync(dirname(path), { recursive: true });
  execFileSync(FFMPEG, ['-nostdin', '-loglevel', 'error', '-y', '-f', 'lavfi', '-i', `color=c=${color}:size=${size}`,
    '-frames:v', '1', path]);
}

// settings (an object: settings.json, fields the program fills in when missing), choices (an
// object of strings: choices.json, as the interface keeps them), media ({name: options of
// makeMedia}: files in home/media, for add_files and the like) and thumbnails ({name:
// "#rrggbb"}: pictures in the storage folder's thumbs, under the names the VOD rows give).
// Answers {media: {name: path}}.
export function seedDataFolder(home, { settings, choices, media = {}, thumbnails = {} } = {}) {
  const data = dataFolderOf(home);
  mkdirSync(data, { recursive: true });
  if (settings) writeFileSync(join(data, 'settings.json'), pretty(settings));
  if (choices) {
    const sorted = Object.fromEntries(Object.entries(choices).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)));
    writeFileSync(join(data, 'choices.json'), pretty(sorted));
  }
  const made = {};
  for (const [name, options] of Object.entries(media)) made[name] = makeMedia(join(home, 'media', name), options);
  for (const [name, color] of Object.entries(thumbnails)) makePicture(join(data, 'thumbs', name), color);
  return { media: made };
}
