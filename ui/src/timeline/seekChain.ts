// Seeks while scrubbing never overlap: a new position replaces the pending one, and when the seek
// under way ends the latest pending position is sought next. The last position is always sought.

export function createSeekChain(seek: (frame: number) => Promise<unknown>): (frame: number) => void {
  let pending: number | undefined;
  let running = false;
  const next = (): void => {
    if (pending === undefined) {
      running = false;
      return;
    }
    const frame = pending;
    pending = undefined;
    running = true;
    void seek(frame).then(next, next);
  };
  return (frame) => {
    pending = frame;
    if (!running) next();
  };
}
