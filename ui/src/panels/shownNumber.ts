/** A number as the page shows it: rounded to the nearest hundredth (29.97002997 → 29.97, 30 → 30). */
export const toHundredths = (v: number): number => Math.round(v * 100) / 100;
