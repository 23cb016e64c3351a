/** Seconds as MM:SS: whole minutes and whole seconds, two digits at least (0 → 00:00, 3600 → 60:00). */
export function formatMMSS(seconds: number): string {
  const s = Number.isFinite(seconds) ? Math.max(0, seconds) : 0;
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${pad(Math.floor(s / 60))}:${pad(Math.floor(s % 60))}`;
}
