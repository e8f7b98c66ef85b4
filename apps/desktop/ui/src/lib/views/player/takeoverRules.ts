// When a site player's own seek to the start is the site restarting by itself (after an ad or
// a reload) rather than the user: the program's time is put back instead.
export interface RestartCheck {
  to: number; // where the site seeks, s
  program: number; // the program's time, s
  duration: number; // the VOD's length, s
  sincePlay: number; // ms since the last play request
  sinceAsked: number; // ms since the page last asked for a seek
}

export function restoresInstead({ to, program, duration, sincePlay, sinceAsked }: RestartCheck): boolean {
  return to < 0.5 && program > 2 && sincePlay < 2000 && sinceAsked >= 2000 && duration - program > 3;
}

export const MAX_QUEUED_APPENDS = 400;
