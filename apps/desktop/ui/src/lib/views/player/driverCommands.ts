// The built-in player's commands and reports, as its drivers send and hear them.
import { client, events } from '$lib/client';
import type { DriverCommands } from './driver';

export const driverCommands: DriverCommands = {
  playerPlay: client.playerPlay,
  playerPause: client.playerPause,
  playerSeek: client.playerSeek,
  playerStep: client.playerStep,
  playerSetSpeed: client.playerSetSpeed,
  playerSetVolume: client.playerSetVolume,
  playerClose: client.playerClose,
  playerTime: events.playerTime,
};
