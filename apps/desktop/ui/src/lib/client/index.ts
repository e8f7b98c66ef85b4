// The page's one command client, answer cache and events object. Loading this module
// installs the forgetting of kept answers on the program's events.
import { invoke, invokeBytes, listen } from '$lib/bridge';
import { AnswerCache } from './cache';
import { makeClient } from './commands';
import { makeEvents } from './events';
import { forgetOnEvents } from './forgetting';
import { makeImageCaches } from './images';

export { docKey, sameDoc, type DocRef } from './doc';
export type { Client } from './commands';

export const cache = new AnswerCache();
export const client = makeClient({ invoke, invokeBytes }, cache);
export const events = makeEvents(listen);
forgetOnEvents(events, cache);
export const images = makeImageCaches(client.thumbnail, client.emote);
