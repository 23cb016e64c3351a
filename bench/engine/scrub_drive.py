#!/usr/bin/env python3
"""Scrubbing through velto-headless as the page drives it; run through bench/engine/run_scrub.sh.

    scrub_drive.py VELTO_HEADLESS HD1.mp4 HD2.mp4 HD3.mp4

A 30 fps timeline of one or three 1080p tracks (the files are 60 s of 1080p30 H.264 with 60-frame
GOPs), both frame caches at the page's 1024 MB. Each case runs in a fresh process: the playhead is
put where the drag starts and left there for a moment (the cache warmer fills ahead, as it does
while the user lets go of the mouse), then the pointer moves at 60 Hz for 3 s by a fixed number of
frames per event, or jumps to a random frame every 50 or 100 ms. The page's seek chain: each
pointer event replaces the pending position; when no seek_to is waiting for its answer, the
pending one is sent; positions replaced meanwhile are never sent.

Figures per case: seek_to requests sent; pictures shown (frame-ready payloads the page accepts,
each with a frame other than the one before, from the first pointer event to the last seek's
frame); the longest time without a new picture over that span; the time from the last seek to
its frame. "One seek alone": the median time from a seek_to to its frame-ready, paused, the
playhead jumping to frames far apart with rests between them. The goal: the longest time without
a picture at most twice that, in every row. The media-page preview's cases scrub one file with
preview_seek the same way (its pictures are shown before the answer).
"""

import json
import random
import statistics
import subprocess
import sys
import threading
import time

FPS = 30
FRAMES = 60 * FPS  # the files' length
EVENT_HZ = 60
DRAG_SECONDS = 3.0
REST_SECONDS = 0.5


class Headless:
    """velto-headless with its answers and frame-ready events collected as they come, timed."""

    def __init__(self, program):
        self.proc = subprocess.Popen([program, "--backend=real", "--audio=none", "--linger", "0"],
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.lock = threading.Condition()
        self.answers = {}  # id -> (time, line)
        self.frames = []  # (time, sequence, frame)
        self.next_id = 1
        self.on_answer = None  # called (on the reader thread) with the id of each answer
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stdout:
            now = time.monotonic()
            message = json.loads(line)
            with self.lock:
                if "event" in message:
                    if message["event"] == "frame-ready":
                        payload = message["payload"]
                        self.frames.append((now, payload["sequence"], payload["playback"]["currentFrame"]))
                else:
                    self.answers[message["id"]] = (now, message)
                self.lock.notify_all()
            if "event" not in message and self.on_answer:
                self.on_answer(message["id"])

    def send(self, cmd, args=None):
        with self.lock:
            ident = self.next_id
            self.next_id += 1
            self.proc.stdin.write(json.dumps({"id": ident, "cmd": cmd, "args": args or {}}) + "\n")
            self.proc.stdin.flush()
        return ident, time.monotonic()

    def answer(self, ident, timeout=60.0):
        with self.lock:
            self.lock.wait_for(lambda: ident in self.answers, timeout)
            return self.answers.get(ident)

    def request(self, cmd, args=None):
        ident, _ = self.send(cmd, args)
        got = self.answer(ident)
        if got is None or "ok" not in got[1]:
            raise RuntimeError(f"{cmd}: {got}")
        return got

    def wait_frame(self, frame, since, timeout=30.0):
        """The time of the first frame-ready for `frame` that came after `since`; None after `timeout`."""
        def found():
            return next((t for t, _, f in self.frames if t >= since and f == frame), None)
        with self.lock:
            self.lock.wait_for(lambda: found() is not None, timeout)
            return found()

    def close(self):
        try:
            self.proc.stdin.close()
        except OSError:
            pass
        try:
            self.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def video_clip(index):
    return {"type": "video", "id": f"c{index}", "assetId": f"hd{index}", "name": f"c{index}", "inPoint": 0,
            "outPoint": FRAMES, "groupId": 0, "startFrame": 0, "speed": 1,
            "transform": {"x": 0, "y": 0, "scaleX": 1, "scaleY": 1, "rotation": 0, "opacity": 1}}


def start_engine(program, files, tracks):
    host = Headless(program)
    host.request("wait_for_backend_ready")
    host.request("set_preview_rect", {"x": 0, "y": 0, "width": 1280, "height": 720})
    host.request("update_frame_cache_budget", {"mb": 1024})
    assets = [{"id": f"hd{i}", "name": f"hd{i}", "type": "video", "duration": FRAMES / FPS, "path": files[i - 1]}
              for i in range(1, 4)]
    host.request("update_media_pool", {"mediaPool": {"assets": assets, "folders": []}})
    timeline = {"id": "t", "name": "T", "audioTrack": [], "fps": FPS, "width": 1920, "height": 1080,
                "videoTrack": [{"id": f"v{i}", "name": f"V{i}", "clips": [video_clip(i)]} for i in range(1, tracks + 1)]}
    host.request("update_timelines", {"timelines": [timeline]})
    return host


class SeekChain:
    """The page's seek chain: one request waiting for its answer at a time, the latest position next."""

    def __init__(self, host, cmd, args_of):
        self.host, self.cmd, self.args_of = host, cmd, args_of
        self.lock = threading.Lock()
        self.pending = None
        self.in_flight = None  # id of the request waiting for its answer
        self.sent = []  # (time, position, id)
        host.on_answer = self._answered

    def _send(self, position):
        ident, at = self.host.send(self.cmd, self.args_of(position))
        self.in_flight = ident
        self.sent.append((at, position, ident))

    def pointer(self, position):
        with self.lock:
            self.pending = position
            if self.in_flight is None:
                self.pending = None
                self._send(position)

    def _answered(self, ident):
        with self.lock:
            if ident != self.in_flight:
                return
            self.in_flight = None
            if self.pending is not None:
                position, self.pending = self.pending, None
                self._send(position)

    def last(self):
        """Waits until no request waits for its answer; the last request sent."""
        while True:
            with self.lock:
                if self.in_flight is None and self.pending is None:
                    return self.sent[-1]
            time.sleep(0.005)


def pointer_positions(start, step, jumps_ms, rng):
    """(seconds after the start, position) of each pointer event."""
    if jumps_ms:
        count = int(DRAG_SECONDS * 1000 / jumps_ms)
        return [(k * jumps_ms / 1000.0, rng.randrange(0, FRAMES)) for k in range(count)]
    count = int(DRAG_SECONDS * EVENT_HZ)
    return [(k / EVENT_HZ, start + step * (k + 1)) for k in range(count)]


def drive(chain, positions):
    started = time.monotonic()
    for at, position in positions:
        delay = started + at - time.monotonic()
        if delay > 0:
            time.sleep(delay)
        chain.pointer(position)
    return started


def pictures(host, started, final_time):
    """The times of the pictures the page would show from `started` to `final_time`."""
    with host.lock:
        frames = list(host.frames)
    shown = []
    last_sequence, last_frame = -1, None
    for t, sequence, frame in frames:
        if sequence < last_sequence:
            continue  # the page drops it
        last_sequence = sequence
        if t < started or t > final_time:
            last_frame = frame
            continue
        if frame != last_frame:
            shown.append(t)
        last_frame = frame
    return shown


def longest_gap(started, times, final_time):
    marks = [started] + [t for t in times if t <= final_time] + [final_time]
    return max(b - a for a, b in zip(marks, marks[1:]))


def engine_case(program, files, tracks, step, jumps_ms, seed):
    rng = random.Random(seed)
    start = 0 if step > 0 else FRAMES - 1
    if jumps_ms:
        start = FRAMES // 2
    host = start_engine(program, files, tracks)
    try:
        ident, at = host.send("seek_to", {"frame": start})
        host.answer(ident)
        host.wait_frame(start, at)
        time.sleep(REST_SECONDS)
        chain = SeekChain(host, "seek_to", lambda frame: {"frame": frame})
        started = drive(chain, pointer_positions(start, step, jumps_ms, rng))
        sent_at, target, _ = chain.last()
        final_time = host.wait_frame(target, sent_at)
        if final_time is None:
            return len(chain.sent), 0, float("nan"), float("nan")
        shown = pictures(host, started, final_time)
        return len(chain.sent), len(shown), longest_gap(started, shown, final_time), final_time - sent_at
    finally:
        host.close()


def seek_alone(program, files, tracks):
    """The median time from a seek_to to its frame-ready, paused, over jumps far apart."""
    host = start_engine(program, files, tracks)
    times = []
    try:
        for frame in (1500, 220, 1250, 470, 1010, 745, 1700, 95, 1380):
            ident, at = host.send("seek_to", {"frame": frame})
            shown = host.wait_frame(frame, at)
            if shown is not None:
                times.append(shown - at)
            time.sleep(0.6)
    finally:
        host.close()
    return statistics.median(times)


def preview_case(program, path, step, jumps_ms, seed):
    """The media-page preview scrubbed the same way: its pictures are shown before each answer."""
    rng = random.Random(seed)
    start = 0 if step > 0 else FRAMES - 1
    if jumps_ms:
        start = FRAMES // 2
    host = Headless(program)
    try:
        host.request("wait_for_backend_ready")
        host.request("set_preview_rect", {"x": 0, "y": 0, "width": 1280, "height": 720})
        host.request("preview_seek", {"path": path, "seconds": start / FPS})
        time.sleep(REST_SECONDS)
        chain = SeekChain(host, "preview_seek", lambda frame: {"path": path, "seconds": frame / FPS})
        started = drive(chain, pointer_positions(start, step, jumps_ms, rng))
        sent_at, _, ident = chain.last()
        final_time = host.answer(ident)[0]
        with host.lock:
            answered = sorted(host.answers[i][0] for _, _, i in chain.sent if i in host.answers)
        shown = [t for t in answered if started <= t <= final_time]
        return len(chain.sent), len(shown), longest_gap(started, shown, final_time), final_time - sent_at
    finally:
        host.close()


def preview_alone(program, path):
    """The median time from a preview_seek to its answer (which comes after its picture)."""
    host = Headless(program)
    times = []
    try:
        host.request("wait_for_backend_ready")
        host.request("set_preview_rect", {"x": 0, "y": 0, "width": 1280, "height": 720})
        for frame in (1500, 220, 1250, 470, 1010, 745, 1700, 95, 1380):
            ident, at = host.send("preview_seek", {"path": path, "seconds": frame / FPS})
            times.append(host.answer(ident)[0] - at)
            time.sleep(0.3)
    finally:
        host.close()
    return statistics.median(times)


def main():
    if len(sys.argv) != 5:
        sys.stderr.write("usage: scrub_drive.py VELTO_HEADLESS HD1.mp4 HD2.mp4 HD3.mp4 (see bench/engine/run_scrub.sh)\n")
        return 2
    program, files = sys.argv[1], sys.argv[2:5]
    cases = [(f"drag {step:+d} frames/event", step, 0) for step in (1, 2, 4, 8, -1, -2, -4)]
    cases += [(f"jumps every {ms} ms", 0, ms) for ms in (50, 100)]
    header = f"{'case':<24} {'tracks':>6} {'seeks':>6} {'shown':>6} {'longest gap':>12} {'last seek':>10} {'goal':>5}"
    for tracks in (1, 3):
        alone = seek_alone(program, files, tracks)
        print(f"one seek alone, {tracks} track{'s' if tracks > 1 else ''}: {alone:.3f} s (goal: gaps up to {2 * alone:.3f} s)")
        print(header)
        for seed, (name, step, jumps) in enumerate(cases):
            sent, shown, gap, last = engine_case(program, files, tracks, step, jumps, seed)
            ok = "ok" if gap <= 2 * alone else "MISS"
            print(f"{name:<24} {tracks:>6} {sent:>6} {shown:>6} {gap:>11.3f}s {last:>9.3f}s {ok:>5}", flush=True)
    alone = preview_alone(program, files[0])
    print(f"media-page preview (preview_seek), one file; one seek alone: {alone:.3f} s")
    print(header)
    for seed, (name, step, jumps) in enumerate(c for c in cases if c[1] in (1, -1, -4) or c[2] == 50):
        sent, shown, gap, last = preview_case(program, files[0], step, jumps, seed)
        ok = "ok" if gap <= 2 * alone else "MISS"
        print(f"{name:<24} {'-':>6} {sent:>6} {shown:>6} {gap:>11.3f}s {last:>9.3f}s {ok:>5}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
