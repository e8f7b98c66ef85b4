// The page's remembered player choices, over the kept choices.
import { choices } from '$lib/stores';
import { PlayerChoices } from './choices';

export const playerChoices = new PlayerChoices(choices);
