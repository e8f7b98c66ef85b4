// The release hosts and the graphics card, faked for GUI tests: a loopback release server
// (tests/support/release_server.cpp) under the real host names, the test build's release
// table that points the setup at it, and the fake nvidia-smi first on PATH.
import { execFileSync, spawn } from 'node:child_process';
import { createServer } from 'node:http';
import { connect } from 'node:net';
import { createHash } from 'node:crypto';
import { chmodSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const SERVER = process.env.LARKSPOOL_RELEASE_SERVER;
const FAKE_NVIDIA_SMI = fileURLToPath(new URL('../../../../tests/support/fake-nvidia-smi', import.meta.url));
const CPU_MODEL_FOLDER = 'parakeet-tdt-0.6b-v3-int8wo';
const GPU_MODEL_FOLDER = 'parakeet-tdt-0.6b-v3-fp16';

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

// Starts the server on a folder of its own holding `files` ({'/path': bytes or text}), under
// the release hosts and `hosts` (more names, a site's for instance; a POST reads as a GET).
// Answers {port, ca, hosts, env, url(path), put(path, bytes), fail(path, how), stop()}: `env`
// holds LARKSPOOL_TEST_NET, which sends the release hosts to it; `url` is on its first host
// (github.com); `fail` makes a path answer "damage" (one byte flipped), "stall" (half the
// body, then nothing), {stall_after: n}, or null (as it is).
export async function startReleaseServer({ files = {}, hosts: more = [] } = {}) {
  if (!SERVER) throw new Error('LARKSPOOL_RELEASE_SERVER is not set');
  const folder = mkdtempSync(join(tmpdir(), 'larkspool-releases-'));
  const root = join(folder, 'root');
  const control = join(folder, 'control.json');
  mkdirSync(root);
  const failures = {};
  const put = (path, bytes) => {
    const file = join(root, path);
    mkdirSync(dirname(file), { recursive: true });
    writeFileSync(file, bytes);
  };
  for (const [path, bytes] of Object.entries(files)) put(path, bytes);
  const child = spawn(SERVER, [root, control, ...(more.length ? [more.join(',')] : [])], { stdio: ['pipe', 'pipe', 'inherit'] });
  const ready = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      if (out.includes('\n')) resolve(JSON.parse(out.split('\n')[0]));
    });
    child.on('error', reject);
    child.on('exit', (code) => reject(new Error(`the release server ended with ${code}`)));
  });
  const { port, ca, hosts } = ready;
  return {
    port,
    ca,
    hosts,
    env: { LARKSPOOL_TEST_NET: JSON.stringify({ ca, hosts: Object.fromEntries(hosts.map((h) => [h, port])) }) },
    url: (path) => `https://${hosts[0]}${path}`,
    put,
    fail(path, how) {
      if (how === null) delete failures[path];
      else failures[path] = how;
      writeFileSync(control, JSON.stringify(failures));
    },
    async stop() {
      if (child.exitCode === null && child.signalCode === null) {
        const ended = new Promise((r) => child.once('exit', r));
        child.stdin.end();
        await ended;
      }
      rmSync(folder, { recursive: true, force: true });
    },
  };
}

// A loopback proxy for the page's own requests to the sites (a stream played in the page): every
// tunnel it is asked for goes to `server`'s port. Answers {env, asked (the "host:port" of each
// tunnel, in order), stop()}; `env` names it to the program (LARKSPOOL_TEST_WEB_PROXY).
export async function startWebProxy(server) {
  const asked = [];
  const sockets = new Set();
  const proxy = createServer((_req, res) => res.writeHead(405).end());
  proxy.on('connect', (req, client, head) => {
    asked.push(req.url);
    const upstream = connect(server.port, '127.0.0.1', () => {
      client.write('HTTP/1.1 200 Connection Established\r\n\r\n');
      if (head.length) upstream.write(head);
      upstream.pipe(client);
      client.pipe(upstream);
    });
    for (const s of [client, upstream]) {
      sockets.add(s);
      s.on('error', () => {});
      s.on('close', () => sockets.delete(s));
    }
    upstream.on('close', () => client.destroy());
    client.on('close', () => upstream.destroy());
  });
  await new Promise((resolve) => proxy.listen(0, '127.0.0.1', resolve));
  return {
    env: { LARKSPOOL_TEST_WEB_PROXY: `http://127.0.0.1:${proxy.address().port}` },
    asked,
    async stop() {
      for (const s of sockets) s.destroy();
      await new Promise((r) => proxy.close(r));
    },
  };
}

// The bytes of the archive `pack(from, out)` makes of a folder holding `entries` ({name: text}).
function archive(entries, pack) {
  const dir = mkdtempSync(join(tmpdir(), 'larkspool-archive-'));
  try {
    for (const [name, text] of Object.entries(entries)) {
      mkdirSync(dirname(join(dir, 'in', name)), { recursive: true });
      writeFileSync(join(dir, 'in', name), text);
      chmodSync(join(dir, 'in', name), 0o755);
    }
    const out = join(dir, 'archive.out'); // zip adds .zip to a name without a dot
    pack(join(dir, 'in'), out);
    return readFileSync(out);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}
const tarOf = (flag) => (entries) =>
  archive(entries, (from, out) => execFileSync('tar', [flag, '-cf', out, '-C', from, ...Object.keys(entries)]));
const zipOf = (entries) =>
  archive(entries, (from, out) => execFileSync('zip', ['-q', '-X', out, ...Object.keys(entries)], { cwd: from }));

// A release table for the setup (LARKSPOOL_TEST_RELEASES) whose every download is on
// `server`, of the kinds the real table names: ffmpeg in a tar.xz (a program that runs the
// system's ffmpeg), deno in a zip, the tiny model's files as both speech models, the GPU
// add-on's tar.bz2 and four wheels with their shared libraries. yt-dlp is left to the real
// table (its signed list is not faked here): lay one on PATH. `folder` keeps the table file.
// Answers {env, table, paths} (paths: download name → path on the server, for `fail`).
export function releaseTableEnv(server, folder, { tinyModel = process.env.LARKSPOOL_TINY_MODEL } = {}) {
  const paths = {};
  const serve = (name, path, bytes) => {
    server.put(path, bytes);
    paths[name] = path;
    return { url: server.url(path), size: bytes.length, sha256: sha256(bytes) };
  };
  const ffmpeg = tarOf('-J')({ 'ffmpeg-build/bin/ffmpeg': '#!/bin/sh\nexec /usr/bin/ffmpeg "$@"\n' });
  const deno = zipOf({ deno: '#!/bin/sh\necho "deno 2.9.7"\n' });
  const modelFiles = readdirSync(tinyModel).sort();
  const model = (folderName, title) => {
    const files = modelFiles.map((name) => {
      const bytes = readFileSync(join(tinyModel, name));
      serve(`${folderName}/${name}`, `/models/${folderName}/${name}`, bytes);
      return { name, size: bytes.length, sha256: sha256(bytes) };
    });
    return { folder: folderName, title, files, download_bytes: files.reduce((n, f) => n + f.size, 0) };
  };
  const wheel = (name, lib) => ({ [`nvidia/${name}/lib/${lib}`]: `${lib} for the test` });
  const addon = [
    ['ONNX Runtime with CUDA', '/k2-fsa/sherpa.tar.bz2', tarOf('-j')({
      'pkg/lib/libonnxruntime.so.1.28.2': 'ort',
      'pkg/lib/libonnxruntime_providers_cuda.so': 'cuda provider',
      'pkg/lib/libonnxruntime_providers_shared.so': 'shared',
      'pkg/lib/libsherpa-onnx-c-api.so': 'sherpa',
    })],
    ['CUDA runtime', '/packages/cudart.whl', zipOf(wheel('cuda_runtime', 'libcudart.so.12'))],
    ['cuBLAS', '/packages/cublas.whl', zipOf(wheel('cublas', 'libcublas.so.12'))],
    ['cuRAND', '/packages/curand.whl', zipOf(wheel('curand', 'libcurand.so.10'))],
    ['cuDNN', '/packages/cudnn.whl', zipOf(wheel('cudnn', 'libcudnn.so.9'))],
  ].map(([title, path, bytes]) => ({ title, ...serve(title, path, bytes) }));
  const table = {
    ffmpeg: { id: 'ffmpeg', title: 'FFmpeg 9.0.1', inner: '/bin/ffmpeg', kind: 'tar_xz', ...serve('ffmpeg', '/BtbN/ffmpeg.tar.xz', ffmpeg) },
    deno: { id: 'deno', title: 'Deno 2.9.7', inner: 'deno', kind: 'zip', ...serve('deno', '/denoland/deno.zip', deno) },
    model_base: server.url('/models'),
    cpu_model: model(CPU_MODEL_FOLDER, 'Parakeet TDT 0.6B v3 (int8)'),
    gpu_model: model(GPU_MODEL_FOLDER, 'Parakeet TDT 0.6B v3 (fp16)'),
    gpu_addon: addon,
    gpu_addon_bytes: addon.reduce((n, d) => n + d.size, 0),
  };
  const file = join(folder, 'releases.json');
  writeFileSync(file, JSON.stringify(table, null, 2));
  const modelTable = table.cpu_model.files.map((f) => [f.name, f.size]);
  return {
    env: { LARKSPOOL_TEST_RELEASES: file, LARKSPOOL_TEST_MODEL_TABLE: JSON.stringify(modelTable) },
    table,
    paths,
  };
}

// The fake nvidia-smi first on PATH: it answers `name, total, free` (MiB) of one card, or
// `output` as given, and exits with `status`. `argsFile` gets its arguments, one a line.
export function fakeNvidiaSmiEnv({ name = 'NVIDIA GeForce RTX 4070', total = 12288, free = 6499, output, status = 0, argsFile } = {}) {
  const bin = mkdtempSync(join(tmpdir(), 'larkspool-nvidia-'));
  process.once('exit', () => rmSync(bin, { recursive: true, force: true }));
  symlinkSync(FAKE_NVIDIA_SMI, join(bin, 'nvidia-smi'));
  return {
    PATH: `${bin}:${process.env.PATH}`,
    FAKE_NVIDIA_SMI_OUTPUT: output ?? `${name}, ${total}, ${free}\n`,
    FAKE_NVIDIA_SMI_STATUS: String(status),
    ...(argsFile ? { FAKE_NVIDIA_SMI_ARGS: argsFile } : {}),
  };
}
