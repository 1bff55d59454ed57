#!/usr/bin/python3
"""flidump --apng and --gif against the viewer itself: the animations are
decoded back with Pillow and every picture and every delay is compared with
what the headless host shows (its snapshots) and when (its trace).

Usage: animation_export_test.py FLIDUMP MOVARIX SAMPLES_DIR
"""

import io
import os
import struct
import subprocess
import sys
import tempfile

try:
    from PIL import Image
except ImportError:
    print("FAILED: Pillow is missing (Debian's python3-pil)")
    sys.exit(1)

FLIDUMP, MOVARIX, SAMPLES = sys.argv[1:4]
RETRACE_NS = 14268123
RETRACE_ACTIVE_NS = 63555
failures = []


def fail(what):
    print("FAILED:", what)
    failures.append(what)


# --- Small animations built here: whole pictures (COPY) and palettes (COLOR).

def chunk(kind, data):
    if len(data) % 2:
        data += b"\0"
    return struct.pack("<IH", 6 + len(data), kind) + data


def palette_chunk(colours):
    # One packet of all 256 colours, six bits each.
    return chunk(11, struct.pack("<HBB", 1, 0, 0) + bytes(colours))


def frame(chunks):
    body = b"".join(chunks)
    return struct.pack("<IHH8x", 16 + len(body), 0xF1FA, len(chunks)) + body


def flick(speed, frames):
    body = b"".join(frames)
    header = struct.pack("<IHHHHHHHIH", 128 + len(body), 0xAF11, len(frames), 320, 200, 8, 0, speed, 0, 0)
    return header + bytes(128 - len(header)) + body


def stripes(shift):
    return bytes(((x + shift) // 8 + y // 10) % 256 for y in range(200) for x in range(320))


def ramp(tint):
    return [v for i in range(256) for v in ((i + tint) % 64, (i * 2) % 64, (63 - i) % 64)]


def made_flick(speed):
    """Six frames: a changing picture, a palette change alone, a frame that
    changes nothing, a change of a few pixels."""
    base = stripes(0)
    few = bytearray(stripes(5))
    for x in range(10, 14):
        few[50 * 320 + x] = 255
    return flick(speed, [
        frame([palette_chunk(ramp(0)), chunk(16, base)]),
        frame([chunk(16, stripes(5))]),
        frame([palette_chunk(ramp(20))]),
        frame([]),
        frame([chunk(16, bytes(few))]),
        frame([palette_chunk(ramp(40)), chunk(16, stripes(9))]),
    ])


def run(args, env=None, check=True):
    done = subprocess.run(args, env=env, capture_output=True, timeout=300)
    if check and done.returncode != 0:
        fail(f"{' '.join(args)} ended with {done.returncode}: {done.stderr.decode(errors='replace')}")
    return done


def index_times(work, path):
    """(shown, ends) in nanoseconds of each frame, from flidump's index."""
    out = os.path.join(work, "dump-" + os.path.basename(path))
    run([FLIDUMP, path, out])
    times = []
    for line in open(os.path.join(out, "index.txt")):
        words = line.split()
        if words[0] == "frame":
            shown, length = int(words[5]), int(words[7])
            times.append((shown, shown + length))
    return times


def headless(work, path, script, name):
    trace = os.path.join(work, name + ".trace")
    snaps = os.path.join(work, name + ".snaps")
    os.makedirs(snaps, exist_ok=True)
    env = dict(os.environ, MOVARIX_VIDEO="headless", MOVARIX_TRACE=trace, MOVARIX_SNAPSHOTS=snaps,
               MOVARIX_KEYS=script)
    run([MOVARIX, path], env=env)
    presents = []
    for line in open(trace):
        words = line.split()
        if words[1] == "present":
            presents.append(int(words[0]))
    return presents, snaps


def decoded(path):
    """Every frame of an animation as RGB bytes, with its duration in ms."""
    image = Image.open(path)
    frames = []
    for number in range(getattr(image, "n_frames", 1)):
        image.seek(number)
        frames.append((image.convert("RGB").tobytes(), image.size, float(image.info.get("duration", 0))))
    return image.format, frames


def check_file(work, path, name):
    times = index_times(work, path)
    count = len(times)
    # When the viewer shows each picture: its trace, one present a change of the screen.
    last_end = times[-1][1]
    presents, _ = headless(work, path, f"wait={last_end / 1e9 + 0.05:.6f} esc esc", name + "-trace")
    same = SAME_AS_BEFORE.get(name, ())
    shown_us = [shown // 1000 for shown, _ in times]
    expected = [us for number, us in enumerate(shown_us, 1) if number not in same]
    # Before the first frame the viewer may show the black screen of the mode it set.
    seen = [us for us in presents if shown_us[0] <= us <= shown_us[-1]]
    if seen != expected:
        fail(f"{name}: the trace presents at {seen}, the frames are shown at {shown_us}")

    # What the viewer shows: a snapshot in the retrace before each frame is
    # shown, when it has just been drawn.
    script = []
    clock = 0
    for number, (shown, _) in enumerate(times, 1):
        due = shown - RETRACE_NS + RETRACE_ACTIVE_NS // 2
        script.append(f"wait={(due - clock) / 1e9:.9f} snap=f{number:04d}")
        clock = due
    script.append("esc esc")
    _, snaps = headless(work, path, " ".join(script), name + "-snaps")
    screens = []
    for number in range(1, count + 1):
        with Image.open(os.path.join(snaps, f"f{number:04d}.png")) as snap:
            screens.append(snap.convert("RGB").tobytes())

    for kind in ("apng", "gif"):
        for square in (False, True):
            out = os.path.join(work, f"{name}{'-square' if square else ''}.{kind}")
            run([FLIDUMP, "--" + kind, out, path] + (["--square"] if square else []))
            what = f"{name} --{kind}{' --square' if square else ''}"
            image_format, frames = decoded(out)
            if image_format != ("PNG" if kind == "apng" else "GIF"):
                fail(f"{what}: a {image_format}")
            check_frames(what, kind, frames, times, screens, square)

    # The dump's own PNG frames at square pixels are the square animation's pictures.
    square_dump = os.path.join(work, name + "-square-dump")
    run([FLIDUMP, path, square_dump, "--square"])
    _, frames = decoded(os.path.join(work, name + "-square.apng"))
    for number in range(1, count + 1):
        with Image.open(os.path.join(square_dump, f"frame_{number:04d}.png")) as png:
            if png.size != (320, 240) or png.convert("RGB").tobytes() != frames[number - 1][0]:
                fail(f"{name}: the dump's square frame {number} is not the animation's")


def check_frames(what, kind, frames, times, screens, square):
    # A GIF frame longer than GIF's longest delay goes on in frames that change nothing.
    merged = []
    for pixels, size, duration in frames:
        if merged and kind == "gif" and merged[-1][0] == pixels and merged[-1][3]:
            merged[-1][2] += duration
            merged[-1][3] = merged[-1][2] >= 655350
            continue
        merged.append([pixels, size, duration, duration >= 655350])
    if len(merged) != len(times):
        fail(f"{what}: {len(merged)} pictures for {len(times)} frames")
        return
    unit_ms = 0.1 if kind == "apng" else 10
    start_ns = times[0][0]
    total_ms = 0.0
    for number, ((pixels, size, duration, _), (shown, ends), screen) in enumerate(zip(merged, times, screens), 1):
        want_size = (320, 240) if square else (320, 200)
        if size != want_size:
            fail(f"{what}: frame {number} is {size}, not {want_size}")
            return
        if square:
            rows = [screen[(y * 200 // 240) * 960:(y * 200 // 240) * 960 + 960] for y in range(240)]
            screen = b"".join(rows)
        if pixels != screen:
            wrong = sum(1 for i in range(0, len(screen), 3) if pixels[i:i + 3] != screen[i:i + 3])
            fail(f"{what}: frame {number} differs from the viewer's screen in {wrong} pixels")
        # Each delay ends where the running time, rounded, ends: no error adds up.
        total_ms += duration
        exact_ms = (ends - start_ns) / 1e6
        if abs(total_ms - exact_ms) > unit_ms / 2 + 1e-6:
            fail(f"{what}: frame {number} ends at {total_ms} ms, on the screen at {exact_ms} ms")


# Frames of the made animations that leave the screen as it was.
SAME_AS_BEFORE = {"made0": (4,), "made2": (4,)}


def main():
    with tempfile.TemporaryDirectory() as work:
        for speed in (0, 2):
            path = os.path.join(work, f"MADE{speed}.FLI")
            with open(path, "wb") as f:
                f.write(made_flick(speed))
            check_file(work, path, f"made{speed}")
        for sample in ("SHAPES.FLI", "PLASMA.FLI", "MORE/STARS.FLI"):
            check_file(work, os.path.join(SAMPLES, sample), sample.replace("/", "-"))

        # A frame of more than GIF's longest delay (655.35 s): speed 50,000
        # stands about 687 s a frame.
        path = os.path.join(work, "LONG.FLI")
        with open(path, "wb") as f:
            f.write(flick(50000, [frame([palette_chunk(ramp(0)), chunk(16, stripes(0))]),
                                  frame([chunk(16, stripes(3))])]))
        times = index_times(work, path)
        for kind in ("apng", "gif"):
            out = os.path.join(work, "long." + kind)
            run([FLIDUMP, "--" + kind, out, path])
            _, frames = decoded(out)
            pictures = len(frames)
            if kind == "gif" and pictures <= 2:
                fail(f"long --gif: {pictures} frames, the long ones not carried on")
            total_ms = sum(duration for _, _, duration in frames)
            exact_ms = (times[-1][1] - times[0][0]) / 1e6
            if abs(total_ms - exact_ms) > (5 if kind == "gif" else 6):
                fail(f"long --{kind}: {total_ms} ms in all, on the screen {exact_ms} ms")

    if failures:
        sys.exit(1)
    print("every check passed")


main()
