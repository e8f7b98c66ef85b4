import { describe, expect, it } from 'vitest';
import type { UpdateFound, UpdateProgress } from '$lib/client/records';
import { releaseNotesLink } from '$lib/maker';
import { RESTART_QUESTION, UpdateChecker, type UpdaterBridge } from './updates.svelte';

const FOUND: UpdateFound = { currentVersion: '1.3.0', version: '1.4.0-beta.2', date: null, body: null };
const NOT_PACKAGED =
  "This copy wasn't installed from a package, so it can't update itself. New versions are at larkspool.app.";

function updater(over: Partial<UpdaterBridge> = {}) {
  const calls: string[] = [];
  let progress: ((p: UpdateProgress) => void) | undefined;
  const bridge: UpdaterBridge = {
    selfUpdatable: async () => (calls.push('self_updatable'), true),
    check: async () => (calls.push('check'), FOUND),
    downloadAndInstall: async () => {
      calls.push('download_and_install');
      return null;
    },
    onProgress: async (h) => ((progress = h), () => (progress = undefined)),
    restart: async () => calls.push('restart'),
    confirm: async (message) => (calls.push(`confirm ${message}`), false),
    domain: 'larkspool.app',
    every: (run, ms) => (calls.push(`every ${ms}`), () => calls.push('stopped')),
    ...over,
  };
  return { checker: new UpdateChecker(bridge), calls, send: (p: UpdateProgress) => progress?.(p) };
}

describe('update checker', () => {
  it('never asks the updater for a copy not installed from a package', async () => {
    const u = updater({ selfUpdatable: async () => false });
    await u.checker.check(false);
    expect(u.checker.status).toBeUndefined();
    await u.checker.check(true);
    expect(u.checker.status).toBe(NOT_PACKAGED);
    expect(u.calls).not.toContain('check');
  });

  it('says a manual check found nothing newer, and keeps a quiet failure quiet', async () => {
    const u = updater({ check: async () => null });
    await u.checker.check(true);
    expect([u.checker.status, u.checker.available]).toEqual(['Larkspool is up to date.', undefined]);
    const failing = updater({ check: () => Promise.reject('no network') });
    await failing.checker.check(false);
    expect([failing.checker.error, failing.checker.checking]).toEqual([undefined, false]);
    await failing.checker.check(true);
    expect(failing.checker.error).toBe("Couldn't check for updates: no network");
  });

  it('checks now and every 24 hours, and stops when told', async () => {
    const u = updater();
    const stop = u.checker.start();
    await Promise.resolve();
    stop();
    expect(u.calls.filter((c) => !c.startsWith('self') && c !== 'check')).toEqual(['every 86400000', 'stopped']);
  });

  it('runs one check at a time', async () => {
    let answer!: (v: UpdateFound | null) => void;
    const u = updater({ check: () => new Promise((r) => (answer = r)) });
    const first = u.checker.check(false);
    await u.checker.check(true);
    await Promise.resolve();
    answer(FOUND);
    await first;
    expect(u.calls.filter((c) => c === 'self_updatable')).toHaveLength(1);
    expect(u.checker.available?.version).toBe('1.4.0-beta.2');
  });

  it('asks before restarting while a VOD is busy; "Not now" leaves everything', async () => {
    const u = updater();
    await u.checker.check(false);
    u.checker.busy = true;
    await u.checker.install();
    expect(u.calls).toContain(`confirm ${RESTART_QUESTION}`);
    expect(u.calls).not.toContain('download_and_install');
    expect([u.checker.installing, u.checker.available?.version]).toEqual([false, '1.4.0-beta.2']);
  });

  it('follows the download and restarts once installed', async () => {
    const seen: (number | undefined)[] = [];
    const u = updater({
      downloadAndInstall: async () => {
        u.send({ event: 'Started', data: { contentLength: 200 } });
        u.send({ event: 'Progress', data: { chunkLength: 50 } });
        seen.push(u.checker.progress);
        u.send({ event: 'Progress', data: { chunkLength: 150 } });
        seen.push(u.checker.progress);
        u.send({ event: 'Finished' });
        return null;
      },
    });
    await u.checker.check(false);
    await u.checker.install();
    expect(seen).toEqual([0.25, 1]);
    expect(u.calls.slice(-1)).toEqual(['restart']);
  });

  it('shows no fraction when the size is not given', async () => {
    let during: number | undefined = -1;
    const u = updater({
      downloadAndInstall: async () => {
        u.send({ event: 'Started', data: {} });
        u.send({ event: 'Progress', data: { chunkLength: 50 } });
        during = u.checker.progress;
        return null;
      },
    });
    await u.checker.check(false);
    await u.checker.install();
    expect(during).toBeUndefined();
  });

  it('keeps the update offered when it could not be installed', async () => {
    const u = updater({ downloadAndInstall: () => Promise.reject('the signature does not match') });
    await u.checker.check(false);
    await u.checker.install();
    expect(u.checker.error).toBe(
      "The update couldn't be installed (the signature does not match). You can download it from larkspool.app instead.",
    );
    expect([u.checker.installing, u.checker.available?.version]).toEqual([false, '1.4.0-beta.2']);
    expect(u.calls).not.toContain('restart');
  });

  it('opens the release notes at the version before any suffix', () => {
    expect(['1.4.0-beta.2', '1.4.0+build.7', '1.4.0_rc1', '1.4.0'].map(releaseNotesLink)).toEqual(
      Array(4).fill('https://larkspool.app/releases#1.4.0'),
    );
  });
});
