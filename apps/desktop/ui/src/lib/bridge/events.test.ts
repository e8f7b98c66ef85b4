import { describe, expect, it, vi } from 'vitest';
import { EventHub, readDragDrop, readShellEvent, type Handler } from './events';

function shell() {
  const calls: string[] = [];
  const deliver = new Map<string, Handler>();
  return {
    calls,
    deliver,
    subscribe: vi.fn(async (e: string, d: Handler) => {
      calls.push(`+${e}`);
      deliver.set(e, d);
      return () => calls.push(`-${e}`);
    }),
  };
}

describe('EventHub', () => {
  it('keeps one shell subscription per event name, for the life of the page', async () => {
    const s = shell();
    const hub = new EventHub(s);
    const heard: unknown[] = [];
    const a = (p: unknown) => heard.push(['a', p]);
    const off1 = await hub.listen('vod', a);
    const off2 = await hub.listen('vod', (p) => heard.push(['b', p]));
    await hub.listen('vod', a); // the same function twice is one listener
    await hub.listen('jobs', () => {});
    expect(s.calls).toEqual(['+vod', '+jobs']);
    s.deliver.get('vod')!(12);
    expect(heard).toEqual([
      ['a', 12],
      ['b', 12],
    ]);
    off1();
    off1(); // a second call changes nothing
    hub.emit('vod', 13);
    expect(heard).toEqual([
      ['a', 12],
      ['b', 12],
      ['b', 13],
    ]);
    off2();
    hub.emit('vod', 14);
    expect(heard.length).toBe(3);
    // A later listener is served by the same subscription.
    await hub.listen('vod', (p) => heard.push(['c', p]));
    s.deliver.get('vod')!(15);
    expect(heard.at(-1)).toEqual(['c', 15]);
    expect(s.calls).toEqual(['+vod', '+jobs']);
  });

  it('hears events delivered before the subscription resolved', async () => {
    let deliver: Handler = () => {};
    let resolve: (v: unknown) => void = () => {};
    const hub = new EventHub({
      subscribe: (_e, d) => {
        deliver = d;
        return new Promise((r) => (resolve = r));
      },
    });
    const heard: unknown[] = [];
    const off = hub.listen('vod', (p) => heard.push(p));
    deliver(1);
    resolve(() => {});
    (await off)();
    deliver(2);
    expect(heard).toEqual([1]);
  });

  it('keeps a delivery as it was when listeners change during it', async () => {
    const hub = new EventHub(shell());
    const heard: string[] = [];
    let offA: () => void = () => {};
    offA = await hub.listen('x', () => {
      heard.push('a');
      offA();
      void hub.listen('x', () => heard.push('late'));
    });
    await hub.listen('x', () => heard.push('b'));
    hub.emit('x', null);
    expect(heard).toEqual(['a', 'b']);
    hub.emit('x', null);
    expect(heard).toEqual(['a', 'b', 'b', 'late']);
  });

  it('delivers to every listener even when one throws', async () => {
    const hub = new EventHub(shell());
    const heard: number[] = [];
    const err = vi.spyOn(console, 'error').mockImplementation(() => {});
    await hub.listen('x', () => {
      throw new Error('boom');
    });
    await hub.listen('x', (p) => heard.push(p as number));
    hub.emit('x', 1);
    expect(heard).toEqual([1]);
    expect(err).toHaveBeenCalled();
    err.mockRestore();
  });

  it('forgets listeners whose subscription was refused', async () => {
    const hub = new EventHub({
      subscribe: async () => {
        throw 'Command plugin:event|listen not allowed by ACL';
      },
    });
    await expect(hub.listen('vod', () => {})).rejects.toBe('Command plugin:event|listen not allowed by ACL');
    expect(hub.listenerCount('vod')).toBe(0);
  });

  it('ignores events nobody listens to', () => {
    const hub = new EventHub(shell());
    expect(() => hub.emit('nothing', 1)).not.toThrow();
  });
});

describe('readShellEvent', () => {
  it('takes the payload out of a delivery', () => {
    expect(readShellEvent({ event: 'vod', id: 3, payload: { id: 12 } })).toEqual({ id: 12 });
    expect(readShellEvent({ event: 'vod', id: 3, payload: null })).toBeNull();
    expect(readShellEvent(7)).toBeUndefined();
  });
});

describe('readDragDrop', () => {
  it('takes well-formed payloads', () => {
    expect(readDragDrop({ type: 'drop', paths: ['/a.mp4'], position: { x: 10, y: 20.5 } })).toEqual({
      type: 'drop',
      paths: ['/a.mp4'],
      position: { x: 10, y: 20.5 },
    });
    expect(readDragDrop({ type: 'leave' })).toEqual({ type: 'leave', paths: [], position: { x: 0, y: 0 } });
  });

  it('drops malformed ones', () => {
    for (const p of [null, 3, 'drop', { type: 'dance' }, { type: 'drop', paths: [1] }, { type: 'drop', paths: 'a' }]) {
      expect(readDragDrop(p)).toBeNull();
    }
  });
});
