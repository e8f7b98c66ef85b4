// The maker's annotations service, faked for GUI tests: the loopback release server under the
// maker's download host, holding the service's documents where the program asks for them
// (core/annotations/service.h): annotations files per VOD, the filter, the streamers index and
// one card per streamer. Each file answers an ETag made from its bytes (etagOf), and If-None-Match
// with it gets 304, so the filter's conditional refresh and the files' versions behave as the
// real service's do.
import { createHash } from 'node:crypto';
import { startReleaseServer } from './releases.mjs';

const PREFIX = '/service';
const FILTER_BITS = 8192n;
const FILTER_HASHES = 7;

const bytesOf = (doc) => (typeof doc === 'string' || Buffer.isBuffer(doc) ? Buffer.from(doc) : Buffer.from(JSON.stringify(doc)));
// The service's path segments: every byte but unreserved ASCII as %XX.
const segment = (text) =>
  [...Buffer.from(String(text))].map((b) => (/[A-Za-z0-9\-._~]/.test(String.fromCharCode(b)) ? String.fromCharCode(b) : `%${b.toString(16).toUpperCase().padStart(2, '0')}`)).join('');

// The ETag the server sends for these bytes, as the program stores it (no quotes, lower case).
export const etagOf = (doc) => createHash('sha256').update(bytesOf(doc)).digest('hex').slice(0, 16);

// A filter file holding `texts` ("platform:id" and "platform:id:version"), in the program's
// layout: "LKAF", version 1, bit count, hash count, key, bits; bits chosen from SHA-256.
export function filterBytes(texts) {
  const bits = Buffer.alloc(Number(FILTER_BITS / 8n));
  for (const text of texts) {
    const d = createHash('sha256').update(text).digest();
    let h1 = d.readBigUInt64LE(0);
    const h2 = d.readBigUInt64LE(8) | 1n;
    for (let i = 0; i < FILTER_HASHES; i++) {
      const at = h1 % FILTER_BITS;
      bits[Number(at / 8n)] |= 1 << Number(at % 8n);
      h1 = (h1 + h2) & 0xffffffffffffffffn;
    }
  }
  const head = Buffer.alloc(28);
  head.write('LKAF', 0, 'latin1');
  head.writeUInt32LE(1, 4);
  head.writeBigUInt64LE(FILTER_BITS, 8);
  head.writeUInt32LE(FILTER_HASHES, 16);
  return Buffer.concat([head, bits]);
}

// Starts the service. Answers {env, base, putAnnotations(platform, id, doc), removeAnnotations,
// putFilter(vods), putIndex(doc), putCard(id, doc), down(on), stop()}. `env` points the program at
// it (LARKSPOOL_TEST_NET, LARKSPOOL_ANNOTATIONS_URL). putFilter takes [[platform, id], ...] and
// names each VOD with the version of its annotations file as it is now (put that first).
export async function startAnnotationsService() {
  const server = await startReleaseServer();
  const base = server.url(PREFIX);
  const files = new Map();
  const put = (path, doc) => {
    const bytes = bytesOf(doc);
    files.set(path, bytes);
    server.put(path, bytes);
    server.fail(path, null);
  };
  const annotationsPath = (platform, id) => `${PREFIX}/annotations/${segment(platform)}/${segment(id)}.json`;
  return {
    env: { ...server.env, LARKSPOOL_ANNOTATIONS_URL: base },
    base,
    putAnnotations: (platform, id, doc) => put(annotationsPath(platform, id), doc),
    removeAnnotations(platform, id) {
      const path = annotationsPath(platform, id);
      files.delete(path);
      server.fail(path, { status: 404 });
    },
    putFilter(vods) {
      const texts = [];
      for (const [platform, id] of vods) {
        texts.push(`${platform}:${id}`);
        const bytes = files.get(annotationsPath(platform, id));
        if (bytes) texts.push(`${platform}:${id}:${etagOf(bytes)}`);
      }
      put(`${PREFIX}/annotations/filter.bin`, filterBytes(texts));
    },
    putIndex: (doc) => put(`${PREFIX}/streamers.json`, doc),
    putCard: (id, doc) => put(`${PREFIX}/streamers/${id}.json`, doc),
    // Every request answers 503 while on: the file host is down.
    down: (on) => server.fail('*', on ? { status: 503 } : null),
    stop: () => server.stop(),
  };
}
